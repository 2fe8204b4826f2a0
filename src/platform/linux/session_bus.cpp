#include "platform/session_bus.h"

#include <gio/gio.h>

#include <mutex>

namespace brevolin {

GDBusConnection* session_bus() {
  static GDBusConnection* bus = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); });
  return bus;
}

}  // namespace brevolin
