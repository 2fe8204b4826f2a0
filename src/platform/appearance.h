// The desktop's appearance preferences: light or dark, and what a title-bar double click does.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace brevolin {

// "Dark" when the desktop prefers dark; none when it prefers light, has no preference, or
// nothing can be asked.
std::optional<std::string> read_system_interface_style();

// What repeated reads keep open: the desktop settings stay subscribed between reads instead of
// being opened and dropped each time.
struct InterfaceStyleSource;
struct InterfaceStyleSourceClose {
  void operator()(InterfaceStyleSource* source) const;
};
using InterfaceStyleHandle = std::unique_ptr<InterfaceStyleSource, InterfaceStyleSourceClose>;

// The same answer, for a caller that asks again and again (each tick).
std::optional<std::string> read_system_interface_style(InterfaceStyleHandle& handle);

// The desktop's title-bar double-click setting as the "AppleActionOnDoubleClick" text: GNOME's
// titlebar action becomes "Minimize", "None", or another text for maximise; none when the
// desktop has no such setting.
std::optional<std::string> read_desktop_double_click_preference();

}  // namespace brevolin
