/*
 * Sends a desktop notification through an asynchronous Notify call on the session bus, with no
 * reply awaited, and reports whether the notification service name is available. The icon is a
 * file URI when app_icon_file gives a path that converts, otherwise the icon name.
 */
#include "shell/notifications.h"

#include <gio/gio.h>

#include <string>

#include "menubar/icon_folder.h"
#include "platform/session_bus.h"

namespace brevolin {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";

}  // namespace

void send_desktop_notification(std::string_view title, std::string_view body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  // Copied because string_view need not be null-terminated, and the variant takes C strings.
  std::string t(title), b(body);
  // The icon as a file where we know one (also a copy that is not installed), else by name.
  std::string icon = kAppIconName;
  if (std::string file = app_icon_file(); !file.empty()) {
    if (gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr)) {
      icon = uri;
      g_free(uri);
    }
  }
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntryId));
  // Arguments in Notify's order: app name, replaces id 0 for a new notification, icon, summary,
  // body, empty actions, hints carrying desktop-entry, and expire timeout -1 so the server
  // chooses. The call itself times out after 5000 ms.
  g_dbus_connection_call(bus, kService, "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "Brevolin", 0u, icon.c_str(), t.c_str(),
                                       b.c_str(), &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

bool desktop_notifications_available() {
  GDBusConnection* bus = session_bus();
  return bus && bus_name_available(bus, kService);
}

}  // namespace brevolin
