// One running instance per user and runtime directory: the first holds a lock in the runtime
// directory; a later launch asks it to open its window again and leaves.
#pragma once

#include <optional>
#include <string>

namespace brevolin {

class InstanceLock {
 public:
  explicit InstanceLock(int fd) : fd_(fd) {}
  InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  int fd_;
};

// None when another instance holds the lock.
std::optional<InstanceLock> acquire_instance_lock(const std::string& runtime_dir);

// Reads the running instance's bridge file and sends it the reopen request; waits a few seconds
// for an instance that is still starting. False when it could not be reached.
bool ask_running_instance_to_reopen(const std::string& runtime_dir);

}  // namespace brevolin
