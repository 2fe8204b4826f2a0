// The status-bar icon's handlers: a left click toggles the popover under the icon that was
// clicked, and the icon's menu opens the main window or quits.
#pragma once

#include <string_view>

#include "program/shell.h"

namespace brevolin {

struct App;

// Registered for the main icon and every readout icon.
void on_tray_icon_event(App& app, const TrayIconEvent& event);
void toggle_popover(App& app);
void on_tray_menu_event(App& app, std::string_view id);

}  // namespace brevolin
