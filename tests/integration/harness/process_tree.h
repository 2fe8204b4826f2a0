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

// The processes of `owner` whose command starts with `prefix`, wherever they descend from.
std::vector<pid_t> processes_of(uid_t owner, std::string_view prefix);

// How `pid`, a child of this process now, ended within `limit`: its wait status; none when it
// still runs, or when it is no child of this process (it ended and was reaped before).
std::optional<int> reap(pid_t pid, std::chrono::milliseconds limit);

// Ends the process group `leader` leads (a child of this process started with `own_group`):
// the program and every process it started, all at once, then reaps the leader and waits until
// the others are gone too. A program killed alone leaves its web processes writing into its
// folders for a while. Also after the leader ended by itself, for what it left running. False
// when some still ran after `limit`.
bool end_process_group(pid_t leader, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace brevolin::testing
