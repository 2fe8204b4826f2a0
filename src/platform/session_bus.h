// The user's session bus, connected once for the process; none without one (no desktop
// session, or a test that points the address nowhere).
#pragma once

typedef struct _GDBusConnection GDBusConnection;

namespace brevolin {

GDBusConnection* session_bus();

}  // namespace brevolin
