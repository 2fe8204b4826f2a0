/*
 * Lets the first desktop copy answer a later launch over the session bus. export_instance_reopen
 * registers an object whose interface has a single argument-free Reopen method, then claims the
 * program's bus name. ask_desktop_instance_to_reopen calls that method from the later launch. An
 * incoming call is answered at once and then runs the callback kept with the registration. The
 * asking side tells apart nobody owning the name and a call with no reply by the deadline.
 */
#include "shell/instance_bus.h"

namespace brevolin {
namespace {

constexpr const char* kName = "app.brevolin.desktop";
constexpr const char* kPath = "/app/brevolin/desktop";
constexpr const char* kInterface = "app.brevolin.desktop.Instance";

const char* kXml =
    "<node><interface name='app.brevolin.desktop.Instance'><method "
    "name='Reopen'/></interface></node>";

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
             GDBusMethodInvocation* invocation, gpointer data) {
  // Replying before the callback runs ends the asker's wait as soon as the call is taken, not
  // after the window work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

void export_instance_reopen(GDBusConnection* bus, std::function<void()> on_reopen) {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  // Heap-owned and handed to the registration, whose free function deletes it when the object is
  // unregistered.
  auto* handler = new std::function<void()>(std::move(on_reopen));
  g_dbus_connection_register_object(
      bus, kPath, info->interfaces[0], &vtable, handler,
      [](gpointer p) { delete static_cast<std::function<void()>*>(p); }, nullptr);
  g_bus_own_name_on_connection(bus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr,
                               nullptr, nullptr);
}

ReopenAnswer ask_desktop_instance_to_reopen(ReopenDeadline deadline) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return ReopenAnswer::absent;
  // The running copy answers from its main loop, which a loaded machine can hold up for
  // seconds; giving up early would leave the user with neither copy's window.
  GError* error = nullptr;
  // NO_AUTO_START stops the bus from launching anything for the name, so a missing owner comes
  // back as an error instead.
  GVariant* r = g_dbus_connection_call_sync(bus, kName, kPath, kInterface, "Reopen", nullptr,
                                            nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                            milliseconds_until(deadline), nullptr, &error);
  g_object_unref(bus);
  if (r) {
    g_variant_unref(r);
    return ReopenAnswer::answered;
  }
  // Only these two errors mean no one owns the name. A timeout or any other failure counts as
  // unanswered, since something may have taken the call.
  const bool nobody = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  g_error_free(error);
  return nobody ? ReopenAnswer::absent : ReopenAnswer::unanswered;
}

}  // namespace brevolin
