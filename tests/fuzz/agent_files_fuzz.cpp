// Any bytes as a transcript (through the line splitter and the line parser), as a registry file,
// as a .git/HEAD and as a model runner's reply: no crash, no hang, no read past the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "detect/claude_code/registry.h"
#include "detect/claude_code/transcript_reader.h"
#include "detect/claude_code/transcript_state.h"
#include "detect/git_branch.h"
#include "detect/model_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevolin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  FILE* f = std::tmpfile();
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fflush(f);
  static TranscriptLineParser parser;
  static std::vector<char> buffer;
  TranscriptState state;
  ModelCounts models;
  const auto pos = read_transcript_lines(
      fileno(f), 0, size, parser, buffer,
      [&](const TranscriptLine& line) { apply_transcript_line(state, models, line, 0); },
      TranscriptReadLimits{.line_cap = 4096, .chunk = 64});
  if (pos > size) __builtin_trap();
  std::fclose(f);

  SessionFile file;
  parse_session_file(bytes, file);
  parse_git_head(std::string(bytes));
  SessionScan scan;
  apply_model_runner_reply(scan, bytes, 1);
  return 0;
}
