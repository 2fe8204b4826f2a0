#include "platform/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace brevolin {

GDBusConnection* session_bus() {
  static GDBusConnection* bus = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); });
  return bus;
}

bool keep_to_the_desktop_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return std::string(address) != "disabled:";
  // GLib's own second choice, the per-user bus of systemd and dbus-broker.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    struct stat st {};
    if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      return true;
  }
  // GLib's transport table has no "disabled", so every connection attempt fails at once.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return false;
}

}  // namespace brevolin
