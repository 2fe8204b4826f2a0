// Child processes for tests that may have threads of their own (a loopback server, a bus
// connection, the sanitizer's allocator): a copy of such a process can stop on a lock another
// thread held at the fork, so the child is a fresh program, and no wait is without an end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace brevolin::testing {

struct SpawnOptions {
  // The whole environment ("NAME=value"); none: this process's own.
  std::optional<std::vector<std::string>> env;
  // Standard output and error go to this file (appended); none: this process's own.
  std::optional<std::string> output;
  // Runs as this user and group, with no supplementary groups, readable in /proc for that user.
  std::optional<std::pair<uid_t, gid_t>> user;
  // Descriptors the program keeps, at the same numbers (all others it gets are close-on-exec).
  std::vector<int> keep_fds;
  // The folder it starts in; none: this process's own.
  std::optional<std::string> cwd;
  // Leads a process group of its own (in this session), which holds whatever it starts, so all
  // of it can be ended at once (end_process_group in the integration harness).
  bool own_group = false;
};

// This process's environment with `set` ("NAME=value") laid over it and the names in `unset`
// left out.
std::vector<std::string> environment_with(const std::vector<std::string>& set,
                                          const std::vector<std::string>& unset = {});

// Starts argv[0] (looked up in PATH when it has no slash). Everything the child needs is made
// before the fork; the child only makes system calls until it execs. -1 when it can't fork.
// The child is killed when the thread that started it ends (the test's own, which runs until
// the test process ends): start children from threads that outlive them.
pid_t spawn_process(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// The child's wait status once it has ended within `limit`. Past it the child is killed and
// reaped, and there is none.
std::optional<int> wait_bounded(pid_t pid,
                                std::chrono::milliseconds limit = std::chrono::seconds(30));

// Asks the child to end with `signal`, then kills it when it has not ended within `grace`.
void stop_process(pid_t pid, int signal, std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace brevolin::testing
