// The program's options as given on its command line. Parsing touches nothing else: no file,
// no folder, no other instance, so --help and --version answer without starting the program.
#pragma once

#include <optional>
#include <string>

namespace brevolin {

struct CommandLineOptions {
  bool help = false;
  bool version = false;
  bool web = false;                  // the web host even where a display is reachable
  bool login = false;                // started at login: no window once onboarded
  std::optional<std::string> error;  // one line naming what was wrong, "--help" in it
};

// Parses argv (argv[0] the program); argv itself is left as it is.
CommandLineOptions parse_command_line(int argc, char** argv);

// The usage text: what the program is, its options and the environment variables it reads.
std::string command_line_usage();

}  // namespace brevolin
