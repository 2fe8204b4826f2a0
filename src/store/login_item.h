// The login-item switch as the settings commands see it. The desktop integration supplies the
// real one; tests and builds without it use the in-memory fake.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brevolin {

struct LoginItem {
  // Whether the app is registered to open at login.
  std::function<bool()> read_status;
  // Switches it; none on success, else the user-facing failure text.
  std::function<std::optional<std::string>(bool enable)> set_launch_at_login;
};

// The XDG autostart entry: whether it is switched on, and the switch.
bool read_login_item_status();
LoginItem system_login_item();

// Keeps the status in `state`; `failure`, when set, is returned by every switch attempt.
inline LoginItem fake_login_item(std::shared_ptr<bool> state = std::make_shared<bool>(false),
                                 std::optional<std::string> failure = std::nullopt) {
  LoginItem item;
  item.read_status = [state] { return *state; };
  item.set_launch_at_login = [state, failure](bool enable) -> std::optional<std::string> {
    if (failure) return failure;
    *state = enable;
    return std::nullopt;
  };
  return item;
}

}  // namespace brevolin
