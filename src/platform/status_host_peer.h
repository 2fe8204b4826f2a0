// Who runs the desktop's status bar, and the panel settings it keeps, over the session bus.
#pragma once

#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace brevolin {

// The command line (arguments joined by spaces) of the process that owns `name` on `bus`;
// none when the bus or /proc cannot say.
std::optional<std::string> bus_name_owner_command(GDBusConnection* bus, const std::string& name);

// Xfce's panel "dark mode" setting from its settings service, which the bus starts when it is not
// running (it ends by itself when idle), as it does for Xfce's own programs; none when it does
// not answer within a second.
std::optional<bool> xfce_panel_dark_mode(GDBusConnection* bus);

}  // namespace brevolin
