#include "shell/notifications.h"

#include <gio/gio.h>

#include <string>

#include "menubar/icon_folder.h"
#include "platform/session_bus.h"

namespace brevolin {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";

GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* answer) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(answer),
                                     G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
}

}  // namespace

void send_desktop_notification(std::string_view title, std::string_view body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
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
  g_dbus_connection_call(bus, kService, "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "Brevolin", 0u, icon.c_str(), t.c_str(),
                                       b.c_str(), &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

bool desktop_notifications_available() {
  GDBusConnection* bus = session_bus();
  if (!bus) return false;
  bool found = false;
  if (GVariant* r = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kService), "(b)")) {
    g_variant_get(r, "(b)", &found);
    g_variant_unref(r);
  }
  if (found) return true;
  if (GVariant* r = ask_bus(bus, "ListActivatableNames", nullptr, "(as)")) {
    const gchar** names = nullptr;
    g_variant_get(r, "(^a&s)", &names);
    found = g_strv_contains(names, kService);
    g_free(names);
    g_variant_unref(r);
  }
  return found;
}

}  // namespace brevolin
