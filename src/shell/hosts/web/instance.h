// One running instance per user and runtime directory: the first holds a lock in the runtime
// directory; a later launch asks it to open its window again and leaves.
#pragma once

#include <optional>
#include <string>

#include "shell/reopen_answer.h"
#include "util/unique_fd.h"

namespace brevolin {

// Held for as long as the program runs; the lock ends with the descriptor.
struct InstanceLock {
  UniqueFd fd;
};

// None when another instance holds the lock, or when the lock file cannot be opened or locked:
// then `error` says why, for no instance is known to run.
std::optional<InstanceLock> acquire_instance_lock(const std::string& runtime_dir,
                                                  std::string* error = nullptr);

// Which running instance a reopen request reached, if any: `unanswered` when something took
// the request and never answered.
enum class ReopenReached { none, desktop, web, unanswered };

// Asks the running instance through the runtime directory to open its window: a desktop copy on
// its socket, a web copy by its bridge file; keeps asking an instance that is still starting
// until `deadline`. Neither needs a session bus.
ReopenReached ask_running_instance_to_reopen(const std::string& runtime_dir,
                                             ReopenDeadline deadline);

}  // namespace brevolin
