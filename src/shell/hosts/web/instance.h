// One running instance per user and runtime directory: the first holds a lock in the runtime
// directory; a later launch asks it to open its window again and leaves.
#pragma once

#include <optional>
#include <string>

#include "util/unique_fd.h"

namespace brevolin {

// Held for as long as the program runs; the lock ends with the descriptor.
struct InstanceLock {
  UniqueFd fd;
};

// None when another instance holds the lock.
std::optional<InstanceLock> acquire_instance_lock(const std::string& runtime_dir);

// Reads the running instance's bridge file and sends it the reopen request; waits a few seconds
// for an instance that is still starting. False when it could not be reached.
bool ask_running_instance_to_reopen(const std::string& runtime_dir);

}  // namespace brevolin
