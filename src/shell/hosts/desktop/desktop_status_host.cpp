// The program that runs the status bar decides what our items look like: whether it draws
// titles beside icons (else the readings go into pictures), whether it repaints symbolic icons
// (else it gets pixmaps painted light or dark for its panel).
#include "menubar/icon_folder.h"
#include "platform/appearance.h"
#include "platform/lxqt_panel_colour.h"
#include "platform/status_host_peer.h"
#include "platform/xdg_dirs.h"
#include "shell/hosts/desktop/desktop_host.h"
#include "shell/hosts/desktop/gtk_panel_theme.h"
#include "shell/runtime_dir.h"

namespace brevolin {
namespace {

// LXQt keeps its panel's colour and its theme in files of its own.
GFileMonitor* watch_lxqt_file(const char* name, DesktopHost* host) {
  const std::string path = xdg_config_dirs(Roots::system()).home + "/lxqt/" + name;
  GFile* file = g_file_new_for_path(path.c_str());
  GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (monitor)
    g_signal_connect_swapped(monitor, "changed", G_CALLBACK(+[](DesktopHost* self) {
                               if (self->host_traits_lxqt()) self->refresh_panel_colours();
                             }),
                             host);
  return monitor;
}

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
// A panel started with the session may come a little after us.
constexpr unsigned kStatusHostWaitSeconds = 15;

void on_colours_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer self) {
  static_cast<DesktopHost*>(self)->refresh_panel_colours();
}

}  // namespace

void DesktopHost::watch_status_host() {
  icon_folder_ = own_icon_folder();
  // Private to us: the host runs as the same user and reads the files by their path.
  if (auto runtime = prepare_runtime_dir()) {
    const std::string folder = *runtime + "/status-pictures";
    if (g_mkdir_with_parents(folder.c_str(), 0700) == 0) picture_folder_ = folder;
  }
  registrar_ = std::make_unique<StatusItemRegistrar>(bus_);
  // Ended by the first status bar seen, the one there now included.
  status_host_wait_ = g_timeout_add_seconds(kStatusHostWaitSeconds, on_no_status_host, this);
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
  lxqt_monitors_[0] = watch_lxqt_file("panel.conf", this);
  lxqt_monitors_[1] = watch_lxqt_file("lxqt.conf", this);
  theme_handler_ = g_signal_connect_swapped(
      gtk_settings_get_default(), "notify::gtk-theme-name",
      G_CALLBACK(+[](DesktopHost* self) { self->refresh_panel_colours(); }), this);
  refresh_panel_colours();
}

gboolean DesktopHost::on_no_status_host(gpointer self) {
  // Said once: a panel that goes away later may well come back.
  auto* host = static_cast<DesktopHost*>(self);
  host->status_host_wait_ = 0;
  if (host->handlers_.on_no_status_bar) host->handlers_.on_no_status_bar(true);
  return G_SOURCE_REMOVE;
}

void DesktopHost::unwatch_status_host() {
  registrar_.reset();
  if (status_host_wait_) g_source_remove(status_host_wait_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (portal_signal_) g_dbus_connection_signal_unsubscribe(bus_, portal_signal_);
  if (xfconf_signal_) g_dbus_connection_signal_unsubscribe(bus_, xfconf_signal_);
  if (theme_handler_) g_signal_handler_disconnect(gtk_settings_get_default(), theme_handler_);
  for (GFileMonitor*& monitor : lxqt_monitors_) {
    if (monitor) g_object_unref(monitor);
    monitor = nullptr;
  }
  watcher_watch_ = portal_signal_ = xfconf_signal_ = status_host_wait_ = 0;
  theme_handler_ = 0;
}

void DesktopHost::on_status_host(const std::string& owner) {
  if (status_host_wait_) g_source_remove(status_host_wait_);
  status_host_wait_ = 0;
  auto command = bus_name_owner_command(bus_, owner);
  host_traits_ = status_host_traits(command.value_or(""));
  // The readout step picks this up on its next tick and rebuilds the reading items.
  labels_drawn_.store(host_traits_.draws_labels, std::memory_order_relaxed);
  refresh_panel_colours();
  draw_faces(nullptr);
}

void DesktopHost::refresh_panel_colours() {
  // The colour the panel is really painted in where it can be read, else what the desktop
  // prefers.
  std::optional<bool> panel;
  if (host_traits_.xfce) {
    const bool dark_mode = xfce_panel_dark_mode(bus_).value_or(false);
    panel = gtk_theme_panel_dark(dark_mode);
    if (!panel && dark_mode) panel = true;
  }
  if (host_traits_.lxqt)
    if (auto colour = lxqt_panel_colour(Roots::system())) panel = colour->dark();
  std::optional<bool> desktop;
  if (read_system_interface_style()) desktop = true;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
  panel_dark_ = panel_is_dark(panel, desktop, theme ? theme : "");
  g_free(theme);
  for (auto& [id, item] : items_) dress_item(item);
}

void DesktopHost::dress_item(Item& entry) {
  entry.item->set_qt_shortcuts(host_traits_.qt_shortcuts);
  // Ink for the panel: near-white on dark panels, near-black on light ones.
  if (panel_dark_)
    entry.item->set_tint(242, 242, 244);
  else
    entry.item->set_tint(32, 32, 36);
  bool themed =
      !entry.icon_name.empty() && host_traits_.recolours_symbolic && !icon_folder_.empty();
  entry.item->set_picture_folder(host_traits_.icons_by_name_only ? picture_folder_ : "");
  // Xfce shows nothing for an item with a theme folder but no icon name.
  if (themed)
    entry.item->set_icon_name(entry.icon_name, icon_folder_);
  else
    entry.item->set_icon_name("", "");
}

}  // namespace brevolin
