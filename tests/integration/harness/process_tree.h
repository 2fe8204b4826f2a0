// The processes a program started, as /proc tells, and how they ended once they come to the
// test (a child subreaper) after the program left.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace brevolin::testing {

// The processes below `parent` whose command (as /proc/PID/stat has it, at most 15 characters)
// starts with `prefix`.
std::vector<pid_t> descendants(pid_t parent, std::string_view prefix);

// How `pid`, a child of this process now, ended within `limit`: its wait status; none when it
// still runs, or when it is no child of this process (it ended and was reaped before).
std::optional<int> reap(pid_t pid, std::chrono::milliseconds limit);

}  // namespace brevolin::testing
