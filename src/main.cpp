/*
 * Gives the command-line answers (an error, help or the version) and exits before the app starts;
 * otherwise it sets how the allocator returns freed memory and hands control to run().
 */
#include <cstdio>

#include "app/run.h"
#include "platform/command_line_options.h"
#include "platform/memory_return.h"
#include "util/build_settings.h"

int main(int argc, char** argv) {
  using namespace brevolin;
  // Answered before anything starts: no support folder, no runtime folder, no other instance.
  const CommandLineOptions options = parse_command_line(argc, argv);
  if (options.error) {
    std::fprintf(stderr, "brevolin: %s\n", options.error->c_str());
    // Status 2 marks a bad command line, unlike the 0 returned for help and version.
    return 2;
  }
  if (options.help) {
    std::fputs(command_line_usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    // The version is a string_view, which need not end in a NUL, so its length is passed through
    // %.*s.
    std::printf("Brevolin %.*s\n", static_cast<int>(build_settings().version.size()),
                build_settings().version.data());
    return 0;
  }
  give_large_blocks_back_at_free();
  run();
}
