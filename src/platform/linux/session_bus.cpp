/*
 * Gives access to GLib's session D-Bus connection and asks the bus daemon whether a name is owned
 * or activatable. session_bus connects once per process and hands every caller that same
 * connection, which is null if connecting failed. ask_bus makes synchronous calls to the daemon
 * with a two-second timeout and a checked reply type. keep_to_the_desktop_session_bus decides
 * whether a session bus is reachable, and when it is not, it disables connection attempts through
 * the environment.
 */
#include "platform/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace brevolin {
namespace {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Returns null on error, on timeout, or on a reply not of type answer. A floating args variant is
// consumed by the call.
VariantPtr ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* answer) {
  return VariantPtr(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(answer), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
}

}  // namespace

GDBusConnection* session_bus() {
  static GDBusConnection* bus = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); });
  return bus;
}

bool bus_name_available(GDBusConnection* bus, const char* name) {
  if (VariantPtr r = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", name), "(b)")) {
    gboolean owned = FALSE;
    g_variant_get(r.get(), "(b)", &owned);
    if (owned) return true;
  }
  // A name with no owner still counts when the daemon can start it on demand.
  VariantPtr r = ask_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!r) return false;
  VariantPtr names(g_variant_get_child_value(r.get(), 0));
  GVariantIter it;
  g_variant_iter_init(&it, names.get());
  const gchar* each = nullptr;
  while (g_variant_iter_next(&it, "&s", &each))
    if (std::strcmp(each, name) == 0) return true;
  return false;
}

bool keep_to_the_desktop_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An address of "disabled:", as this function writes below, counts as no bus, so later calls
  // also return false.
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
