// The update status the page sees, kept process-wide and published to every window.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace brevolin {

struct App;

struct UpdateStatus {
  std::string current;
  std::optional<std::string> available;
  std::optional<std::string> notes;
  std::optional<std::uint64_t> checkedAt;
  std::optional<std::string> error;
};

struct UpdateStatusHolder {
  std::mutex mutex;
  std::optional<UpdateStatus> value;
};
// Empty at start; replaced as a whole by emit_update_status only.
inline UpdateStatusHolder UPDATE_STATUS;

// The stored status, or the default one (the running version, everything else null).
UpdateStatus snapshot_update_status();
// Stores the status, then sends it as the event `update` to every window.
void emit_update_status(App& app, const UpdateStatus& status);

std::string serialize_update_status(const UpdateStatus& status);

}  // namespace brevolin
