// Running a system tool and collecting what it prints. No shell is involved: the program is an
// absolute path and the arguments are passed as they are.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brevolin {

struct ToolRun {
  std::string output;    // standard output, cut at the cap
  int exit_status = -1;  // -1 when it was killed or ended by a signal
  bool timed_out = false;
};

// Runs program with argv (argv[0] included) under LC_ALL=C, with standard input from /dev/null
// and standard error discarded. Output is read while the tool runs (a full pipe would stall
// it); past the time limit the tool is killed and reaped. None when it cannot be started.
std::optional<ToolRun> run_tool(const std::string& program, const std::vector<std::string>& argv,
                                std::chrono::milliseconds limit,
                                std::size_t max_output = 16u << 20);

}  // namespace brevolin
