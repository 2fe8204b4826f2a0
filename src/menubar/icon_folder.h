// Our icons in the hicolor theme: the app icon, the status-bar item's symbolic icon, and the
// folder that holds them when the program runs from a build tree.
#pragma once

#include <string>

namespace brevolin {

inline constexpr const char* kDesktopEntryId = "app.brevolin.desktop";
inline constexpr const char* kAppIconName = "app.brevolin.desktop";
inline constexpr const char* kStatusIconName = "app.brevolin.desktop-symbolic";

// The folder holding hicolor/ with our icons: share/icons of the installed copy, else the
// source tree's assets/icons; empty when neither has them.
std::string own_icon_folder();

// The app icon as a file (a 128-pixel PNG) in that folder; empty when missing.
std::string app_icon_file();

}  // namespace brevolin
