/*
 * Asks the session's D-Bus for facts about the desktop: which command owns a bus name, found
 * through the owner's pid and its /proc command line, and whether the Xfce panel is set to dark
 * mode. Each call blocks for at most one second and gives none when the bus is null or the call
 * fails.
 */
#include "platform/status_host_peer.h"

#include <gio/gio.h>

#include <utility>

#include "platform/linux/read_file.h"

namespace brevolin {

std::optional<std::string> bus_name_owner_command(GDBusConnection* bus, const std::string& name) {
  if (!bus) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  std::optional<std::string> raw = read_small_file("/proc/" + std::to_string(pid) + "/cmdline");
  if (!raw) return std::nullopt;
  std::string line = std::move(*raw);
  while (!line.empty() && line.back() == '\0') line.pop_back();
  for (char& c : line)
    if (c == '\0') c = ' ';
  if (line.empty()) return std::nullopt;
  return line;
}

std::optional<bool> xfce_panel_dark_mode(GDBusConnection* bus) {
  if (!bus) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "GetProperty",
      g_variant_new("(ss)", "xfce4-panel", "/panels/dark-mode"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* v = nullptr;
  g_variant_get(reply, "(v)", &v);
  std::optional<bool> out;
  // A value of any type other than boolean leaves the result empty.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(v);
  g_variant_unref(v);
  g_variant_unref(reply);
  return out;
}

}  // namespace brevolin
