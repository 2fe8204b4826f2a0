// Opening at login, as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/app.brevolin.desktop
// starting the installed program with "--login".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevolin {

// The running program when it is the installed one (inside the prefix `cmake --install` used),
// none for a build tree.
std::optional<std::string> current_app_bundle();

// The autostart entry's path ($XDG_CONFIG_HOME, else HOME/.config).
std::string autostart_entry_path();

// Whether the entry exists and is switched on (no Hidden=true, no X-GNOME-Autostart-enabled=false).
bool login_item_enabled();

// Why opening at login cannot be switched by this copy (a build tree, not the installed
// program), none when it can. The user-facing text.
std::optional<std::string> launch_at_login_unavailable();

// Switches opening at login; none on success, else the user-facing failure text.
std::optional<std::string> set_launch_at_login(bool enable);

// The pieces, for tests: the entry for a program path with its icon (none for a path an Exec
// line cannot hold), the icon of a copy installed in `prefix` (its name where the desktop looks
// in <prefix>/share, else the picture's path), and whether an entry's text counts as switched
// on.
std::optional<std::string> autostart_entry_text(const std::string& program,
                                                const std::string& icon);
std::string autostart_entry_icon(const std::string& prefix,
                                 const std::vector<std::string>& data_dirs);
bool autostart_entry_enabled(const std::string& text);

}  // namespace brevolin
