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
#include "shell/hosts/desktop/mate_panel_settings.h"
#include "shell/runtime_dir.h"
#include "shell/status_picture_folder.h"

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
// MATE's panel, where the indicator service's items may show (through its Indicator Applet).
constexpr const char* kMatePanel = "org.mate.Panel";
// Xfce's settings daemon, which keeps its panel's dark mode.
constexpr const char* kXfconf = "org.xfce.Xfconf";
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
    picture_run_ = StatusPictureFolder::make(*runtime + "/status-pictures");
    if (picture_run_) picture_folder_ = picture_run_->path();
  }
  registrar_ = std::make_unique<StatusItemRegistrar>(bus_);
  // Ended by the first status bar seen, the one there now included.
  status_host_wait_ = g_timeout_add_seconds(kStatusHostWaitSeconds, on_no_status_host, this);
  // Known before the first reading, so the items are made once for this host.
  if (GVariant* has = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", kMatePanel), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr)) {
    gboolean present = FALSE;
    g_variant_get(has, "(b)", &present);
    mate_panel_present_ = present;
    g_variant_unref(has);
  }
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
  // The indicator service may come before the panel that shows its items, or outlive it.
  mate_panel_watch_ = g_bus_watch_name_on_connection(
      bus_, kMatePanel, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<DesktopHost*>(self)->on_mate_panel(true);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<DesktopHost*>(self)->on_mate_panel(false);
      },
      this, nullptr);
  portal_signal_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, "org.freedesktop.portal.Settings", "SettingChanged",
      "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
      on_colours_changed, this, nullptr);
  xfconf_signal_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, "org.xfce.Xfconf", "PropertyChanged", "/org/xfce/Xfconf", "xfce4-panel",
      G_DBUS_SIGNAL_FLAGS_NONE, on_colours_changed, this, nullptr);
  // Xfce's settings daemon ends when idle and may not answer while it starts: asked again
  // whenever it comes.
  xfconf_watch_ = g_bus_watch_name_on_connection(
      bus_, kXfconf, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* host = static_cast<DesktopHost*>(self);
        if (host->host_traits_xfce()) host->refresh_panel_colours();
      },
      nullptr, this, nullptr);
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

void DesktopHost::end_status_items() {
  if (bus_) unwatch_status_host();
  while (!items_.empty()) remove_status_item(items_.begin()->first);
  picture_folder_.clear();
  picture_run_.reset();
}

void DesktopHost::unwatch_status_host() {
  registrar_.reset();
  if (status_host_wait_) g_source_remove(status_host_wait_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (mate_panel_watch_) g_bus_unwatch_name(mate_panel_watch_);
  if (xfconf_watch_) g_bus_unwatch_name(xfconf_watch_);
  mate_panel_settings_.reset();
  if (portal_signal_) g_dbus_connection_signal_unsubscribe(bus_, portal_signal_);
  if (xfconf_signal_) g_dbus_connection_signal_unsubscribe(bus_, xfconf_signal_);
  if (theme_handler_) g_signal_handler_disconnect(gtk_settings_get_default(), theme_handler_);
  for (GFileMonitor*& monitor : lxqt_monitors_) {
    if (monitor) g_object_unref(monitor);
    monitor = nullptr;
  }
  watcher_watch_ = mate_panel_watch_ = xfconf_watch_ = portal_signal_ = xfconf_signal_ = 0;
  status_host_wait_ = 0;
  theme_handler_ = 0;
}

void DesktopHost::on_status_host(const std::string& owner) {
  if (status_host_wait_) g_source_remove(status_host_wait_);
  status_host_wait_ = 0;
  status_host_owner_ = owner;
  auto command = bus_name_owner_command(bus_, owner);
  host_traits_ = status_host_traits(command.value_or(""));
  if (registrar_) registrar_->set_awaits_placement(host_traits_.places_items_concurrently);
  // The indicator service shows its items in whichever panel's applet asks for them.
  if (host_traits_.icons_by_name_only && mate_panel_present_) host_traits_.mate = true;
  mate_panel_settings_.reset();  // made anew for this host's applet
  // The readout step picks this up on its next tick and rebuilds the reading items.
  labels_drawn_.store(host_traits_.draws_labels, std::memory_order_relaxed);
  refresh_panel_colours();
  draw_faces(nullptr);
}

void DesktopHost::on_mate_panel(bool present) {
  if (present == mate_panel_present_) return;
  mate_panel_present_ = present;
  if (!status_host_owner_.empty()) on_status_host(status_host_owner_);
}

void DesktopHost::refresh_panel_colours() {
  // The colour the panel is really painted in where it can be read, else what the desktop
  // prefers.
  std::optional<bool> panel;
  panel_own_colour_ = false;
  if (host_traits_.xfce) {
    const bool dark_mode = xfce_panel_dark_mode(bus_).value_or(false);
    panel = gtk_theme_panel_dark(ThemedPanel::xfce, dark_mode);
    if (!panel && dark_mode) panel = true;
  }
  if (host_traits_.lxqt)
    if (auto colour = lxqt_panel_colour(Roots::system())) panel = colour->dark();
  if (host_traits_.mate) {
    // A colour set in the panel's own settings, else its theme's.
    if (!mate_panel_settings_)
      mate_panel_settings_ = std::make_unique<MatePanelSettings>(
          host_traits_.icons_by_name_only ? "IndicatorApplet" : "NotificationArea",
          [this] { refresh_panel_colours(); });
    panel = mate_panel_settings_->own_colour_dark();
    panel_own_colour_ = panel.has_value();
    if (!panel) panel = gtk_theme_panel_dark(ThemedPanel::mate, false);
  }
  std::optional<bool> desktop;
  if (read_system_interface_style()) desktop = true;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
  panel_dark_ = panel_is_dark(panel, desktop, gtk_theme_in_use(g_getenv("GTK_THEME"), theme));
  g_free(theme);
  for (auto& [id, item] : items_) dress_item(item);
}

void DesktopHost::dress_item(Item& entry) {
  entry.item->set_qt_shortcuts(host_traits_.qt_shortcuts);
  entry.item->set_label_offered(!host_traits_.label_hides_picture);
  entry.item->set_remembered_as(host_traits_.sorts_by_id && !entry.ordered_as.empty()
                                    ? entry.ordered_as
                                    : entry.remembered_as);
  // Ink for the panel: near-white on dark panels, near-black on light ones.
  if (panel_dark_)
    entry.item->set_tint(242, 242, 244);
  else
    entry.item->set_tint(32, 32, 36);
  // A host paints symbolic icons in its theme's colour, which a panel that wears a colour of its
  // own may not match: there the icon is painted for that colour like the readings.
  bool themed = !entry.icon_name.empty() && host_traits_.recolours_symbolic &&
                !icon_folder_.empty() && !panel_own_colour_;
  entry.item->set_picture_folder(host_traits_.icons_by_name_only ? picture_folder_ : "");
  // Xfce shows nothing for an item with a theme folder but no icon name.
  if (themed)
    entry.item->set_icon_name(entry.icon_name, icon_folder_);
  else
    entry.item->set_icon_name("", "");
}

}  // namespace brevolin
