#include "shell/notifications.h"

#include <gio/gio.h>

#include <string>

#include "platform/session_bus.h"

namespace brevolin {

void send_desktop_notification(std::string_view title, std::string_view body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  std::string t(title), b(body);
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "Brevolin", 0u, "", t.c_str(), b.c_str(),
                                       &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

}  // namespace brevolin
