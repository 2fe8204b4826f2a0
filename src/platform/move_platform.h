// The system calls of the move to /Applications at start (see desktop/move_to_applications.h).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brevolin {

struct MovePlatform {
  std::function<std::optional<std::string>()> executable_path;
  // The modal response: 1000 for the first button, 1001 for the second; 0 without alerts.
  std::function<int(const std::string& message, const std::string& informative,
                    const std::vector<std::string>& buttons)>
      run_alert;
  // Process ids of the other running, not terminated copies.
  std::function<std::vector<int>(int own_pid)> list_other_copies;
  std::function<void(int pid)> terminate;
  std::function<void(int pid)> force_terminate;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<bool(const std::string& path)> exists;
  std::function<bool(const std::string& path)> move_to_trash;
  // None on success, else the failure text.
  std::function<std::optional<std::string>(const std::string& command)> run_with_admin_privileges;
  // Copies the bundle: none when it could not be started (with the system's text in `error`),
  // else whether it succeeded.
  std::function<std::optional<bool>(const std::string& from, const std::string& to,
                                    std::string& error)>
      copy_bundle;
  std::function<void(const std::string& path)> remove_all;
  std::function<void(const std::string& path)> strip_quarantine;
  // Starts the new copy once this process has ended and ends it; returns only in fakes.
  std::function<void(const std::string& new_bundle, const std::string& old_bundle)> relaunch_from;
  int own_pid = 0;
};

// The running system's calls. Linux has no system alert before the windows exist and no
// administrator prompt of ours: the alert answers 0 and the privileged command refuses.
MovePlatform system_move_platform();

}  // namespace brevolin
