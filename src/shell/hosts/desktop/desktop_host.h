// The desktop host: the two windows as GTK windows with a WebKitGTK view each, the page served
// from our own URI scheme, commands through a script message handler with reply, events as
// evaluated scripts, a GTK menu bar on the main window, and status-bar items of our own over
// D-Bus.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "menubar/status_host.h"
#include "program/shell.h"
#include "shell/hosts/desktop/mate_panel_settings.h"
#include "shell/status_item_registrar.h"
#include "shell/status_notifier.h"
#include "shell/status_picture_folder.h"

namespace brevolin {

struct AppContext;
struct WindowSpec;

inline constexpr const char* kPageScheme = "brevolin";
inline constexpr std::string_view kPageOrigin = "brevolin://app";

class DesktopHost final : public Shell {
 public:
  explicit DesktopHost(const AppContext& context);
  ~DesktopHost() override;

  bool has_window(std::string_view label) const override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void unminimize_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  void minimize_window(std::string_view label) override;
  void toggle_maximize_window(std::string_view label) override;
  void set_window_theme(std::string_view label, bool dark) override;
  void set_regular_activation(bool) override {}  // no Dock icon to show or hide here
  void emit_to(std::string_view label, std::string_view event, std::string_view payload) override;
  void emit_all(std::string_view event, std::string_view payload) override;

  bool create_status_item(const StatusItemSpec& spec) override;
  void remove_status_item(std::string_view id) override;
  bool has_status_item(std::string_view id) const override;
  void set_status_title(std::string_view id, const std::optional<std::string>& title) override;
  void set_status_tooltip(std::string_view id, const std::optional<std::string>& tooltip) override;
  void set_status_label_guide(std::string_view id, const std::string& guide) override;
  void set_status_image(std::string_view id, const std::vector<std::uint8_t>& rgba, int width,
                        int height, bool is_template) override;
  bool status_labels_drawn() const override {
    return labels_drawn_.load(std::memory_order_relaxed);
  }
  bool status_items_appended() const override { return host_traits_.appends_items; }
  void set_status_face(std::string_view id, const ReadoutFace& face) override;
  void record_tray_icon(const TrayIconEvent& event) override;
  bool move_window_under_tray_icon(std::string_view label) override;
  void set_app_menu(const std::vector<MenuEntry>& menu) override;

  void notify(std::string_view title, std::string_view body) override;
  bool can_notify() override;
  void show_notice(std::string_view label, std::string_view text) override;
  void post_to_main(std::function<void()> work) override;
  int run(ShellHandlers handlers) override;
  void request_exit(int code) override;

  // One window with its web view.
  struct Surface {
    DesktopHost* host = nullptr;
    std::string label;
    const WindowSpec* spec = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    WebKitWebView* view = nullptr;
    gint64 last_reload = 0;  // monotonic µs of the last reload after a crashed page
  };

  // Internal: called from the GTK and WebKit signal handlers.
  void on_page_message(Surface& surface, const std::string& text);
  void on_window_focus(Surface& surface, bool focused);
  void on_window_delete(Surface& surface);
  void on_menu_activate(const std::string& id);
  void on_edit_command(const char* command);
  void on_standard_window_item(int which);
  void refresh_panel_colours();
  bool host_traits_lxqt() const { return host_traits_.lxqt; }
  bool host_traits_xfce() const { return host_traits_.xfce; }

 private:
  void make_web_context();
  void make_surface(const WindowSpec& spec);
  void close_pages();  // at the end, before the process goes
  Surface* surface(std::string_view label);
  void on_main(std::function<void()> work);
  static void run_script(Surface& surface, const std::string& script);  // main thread
  void with_window(std::string_view label, void (*work)(GtkWindow*));
  bool click_closed_popover() const;
  bool builtin_command(Surface& surface, const std::string& name, const std::string& args,
                       std::string& answer, bool& ok);

  struct Item {
    GDBusConnection* connection = nullptr;  // owned; a private one for every item but the first
    bool private_connection = false;
    std::string icon_name;                  // themed icon for hosts that repaint symbolic icons
    std::string remembered_as, ordered_as;  // as the item's spec gave them
    std::optional<ReadoutFace> face;        // the reading last drawn into its pictures
    std::unique_ptr<StatusNotifierItem> item;
  };
  StatusNotifierItem* find_item(std::string_view id);
  // The status bar's host: which program runs it, so what it draws, and whether its panel is
  // dark; both followed as they change.
  void watch_status_host();
  void unwatch_status_host();
  // Takes the items off the bar and removes their pictures: what the status bar had of this run.
  void end_status_items();
  void on_status_host(const std::string& owner);
  void on_mate_panel(bool present);
  static gboolean on_no_status_host(gpointer self);

  void dress_item(Item& item);
  // Draws the reading `changed` (none: only if the row's captions changed) into its pictures.
  void draw_faces(Item* changed);

  const AppContext& context_;
  ShellHandlers handlers_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, Surface, std::less<>> surfaces_;
  GDBusConnection* bus_ = nullptr;
  std::map<std::string, Item, std::less<>> items_;  // main thread
  std::unique_ptr<StatusItemRegistrar> registrar_;  // announces items_ in the order made
  mutable std::mutex item_ids_mutex_;
  std::set<std::string, std::less<>> item_ids_;  // what the sampler may ask about
  std::atomic<bool> labels_drawn_{true};
  StatusHostTraits host_traits_;
  std::vector<double> row_captions_;  // how the readings' captions are set, by picture size
  std::string row_key_;               // what they were worked out from
  std::vector<double> row_figures_;   // the size the readings' figures share, by picture size
  std::string row_figures_key_;       // the figures' shapes they were worked out from
  bool panel_dark_ = false;
  bool panel_own_colour_ = false;  // the panel wears a colour of its own, not its theme's
  std::string icon_folder_;
  std::string picture_folder_;  // pictures as files, for hosts that load icons only by name
  std::unique_ptr<StatusPictureFolder> picture_run_;  // where they are kept, this run's
  unsigned watcher_watch_ = 0, portal_signal_ = 0, xfconf_signal_ = 0, mate_panel_watch_ = 0;
  unsigned xfconf_watch_ = 0;
  std::string status_host_owner_;  // the watcher's owner, when one was seen
  bool mate_panel_present_ = false;
  std::unique_ptr<MatePanelSettings> mate_panel_settings_;  // while the host is in MATE's panel
  unsigned status_host_wait_ = 0;  // from start until a status bar came or the wait ended
  gulong theme_handler_ = 0;
  GFileMonitor* lxqt_monitors_[2] = {};  // panel.conf, lxqt.conf
  std::optional<TrayIconRect> last_icon_;
  gint64 popover_focus_lost_at_ = 0;  // monotonic µs
  bool status_bar_request_ = false;   // while a click in the status bar is handled
  std::vector<MenuEntry> app_menu_;   // kept: the GTK items point into it
  GtkWidget* menu_bar_ = nullptr;     // the bar built from it, replaced with it
  GtkAccelGroup* menu_accel_ = nullptr;
  bool software_gl_ = false;  // the web views' GL would be Mesa's software rasteriser
  bool exiting_ = false;
  int exit_code_ = 0;
};

}  // namespace brevolin
