// The user's session bus, connected once for the process; none without one (no desktop
// session, or a test that points the address nowhere).
#pragma once

typedef struct _GDBusConnection GDBusConnection;

namespace brevolin {

GDBusConnection* session_bus();

// Whether a service runs under `name` on the bus, or the bus can start it when called.
bool bus_name_available(GDBusConnection* bus, const char* name);

// Without an address in the environment or a bus socket in the user's runtime folder, GLib
// would start a private bus of its own on the display: no panel is on it, and it outlives the
// program. This marks the session bus as absent for the process and its children instead.
// Call before any thread starts; answers whether a session bus is named.
bool keep_to_the_desktop_session_bus();

}  // namespace brevolin
