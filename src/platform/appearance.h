// The desktop's appearance preferences: light or dark, and what a title-bar double click does.
#pragma once

#include <optional>
#include <string>

namespace brevolin {

// "Dark" when the desktop prefers dark; none when it prefers light, has no preference, or
// nothing can be asked.
std::optional<std::string> read_system_interface_style();

// The desktop's title-bar double-click setting as the "AppleActionOnDoubleClick" text: GNOME's
// titlebar action becomes "Minimize", "None", or another text for maximise; none when the
// desktop has no such setting.
std::optional<std::string> read_desktop_double_click_preference();

}  // namespace brevolin
