// The program that runs the status bar decides what our items look like: whether it draws
// titles beside icons (else the readings go into pictures), whether it repaints symbolic icons
// (else it gets pixmaps painted light or dark for its panel).
#include "menubar/icon_folder.h"
#include "platform/appearance.h"
#include "platform/status_host_peer.h"
#include "shell/hosts/desktop/desktop_host.h"
#include "util/files.h"

#include <cstdlib>

namespace brevolin {
namespace {

std::string lxqt_panel_conf_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/lxqt/panel.conf";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/lxqt/panel.conf";
}

std::optional<bool> lxqt_panel_dark_from_file() {
  const std::optional<std::string> text = read_file(lxqt_panel_conf_path());
  if (!text) return std::nullopt;
  return lxqt_panel_dark(*text);
}

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

void on_colours_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer self) {
  static_cast<DesktopHost*>(self)->refresh_panel_colours();
}

}  // namespace

void DesktopHost::watch_status_host() {
  icon_folder_ = own_icon_folder();
  // Known before the first reading, so the items are made once for this host.
  GVariant* owner = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      nullptr);
  if (owner) {
    const char* name = nullptr;
    g_variant_get(owner, "(&s)", &name);
    on_status_host(name);
    g_variant_unref(owner);
  }
  watcher_watch_ = g_bus_watch_name_on_connection(
      bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        static_cast<DesktopHost*>(self)->on_status_host(owner);
      },
      nullptr, this, nullptr);
  portal_signal_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, "org.freedesktop.portal.Settings", "SettingChanged",
      "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
      on_colours_changed, this, nullptr);
  xfconf_signal_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, "org.xfce.Xfconf", "PropertyChanged", "/org/xfce/Xfconf", "xfce4-panel",
      G_DBUS_SIGNAL_FLAGS_NONE, on_colours_changed, this, nullptr);
  // LXQt keeps its panel's colour in a file of its own.
  GFile* conf = g_file_new_for_path(lxqt_panel_conf_path().c_str());
  lxqt_monitor_ = g_file_monitor_file(conf, G_FILE_MONITOR_NONE, nullptr, nullptr);
  g_object_unref(conf);
  if (lxqt_monitor_)
    g_signal_connect_swapped(lxqt_monitor_, "changed", G_CALLBACK(+[](DesktopHost* self) {
                               if (self->host_traits_lxqt()) self->refresh_panel_colours();
                             }),
                             this);
  theme_handler_ = g_signal_connect_swapped(
      gtk_settings_get_default(), "notify::gtk-theme-name",
      G_CALLBACK(+[](DesktopHost* self) { self->refresh_panel_colours(); }), this);
  refresh_panel_colours();
}

void DesktopHost::unwatch_status_host() {
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (portal_signal_) g_dbus_connection_signal_unsubscribe(bus_, portal_signal_);
  if (xfconf_signal_) g_dbus_connection_signal_unsubscribe(bus_, xfconf_signal_);
  if (theme_handler_) g_signal_handler_disconnect(gtk_settings_get_default(), theme_handler_);
  if (lxqt_monitor_) g_object_unref(lxqt_monitor_);
  lxqt_monitor_ = nullptr;
  watcher_watch_ = portal_signal_ = xfconf_signal_ = 0;
  theme_handler_ = 0;
}

void DesktopHost::on_status_host(const std::string& owner) {
  auto command = bus_name_owner_command(bus_, owner);
  host_traits_ = status_host_traits(command.value_or(""));
  // The readout step picks this up on its next tick and rebuilds the reading items.
  labels_drawn_.store(host_traits_.draws_labels, std::memory_order_relaxed);
  refresh_panel_colours();
}

void DesktopHost::refresh_panel_colours() {
  std::optional<bool> panel;
  if (host_traits_.xfce) panel = xfce_panel_dark_mode(bus_);
  if (host_traits_.lxqt) panel = lxqt_panel_dark_from_file();
  std::optional<bool> desktop;
  if (read_system_interface_style()) desktop = true;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
  panel_dark_ = panel_is_dark(panel, desktop, theme ? theme : "");
  g_free(theme);
  for (auto& [id, item] : items_) dress_item(item);
}

void DesktopHost::dress_item(Item& entry) {
  // Ink for the panel: near-white on dark panels, near-black on light ones.
  if (panel_dark_)
    entry.item->set_tint(242, 242, 244);
  else
    entry.item->set_tint(32, 32, 36);
  bool themed =
      !entry.icon_name.empty() && host_traits_.recolours_symbolic && !icon_folder_.empty();
  // Xfce shows nothing for an item with a theme folder but no icon name.
  if (themed)
    entry.item->set_icon_name(entry.icon_name, icon_folder_);
  else
    entry.item->set_icon_name("", "");
}

}  // namespace brevolin
