#include "shell/hosts/desktop/desktop_host.h"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdlib>

#include "context/context.h"
#include "menubar/tray_position.h"
#include "platform/gl_rendering.h"
#include "platform/session_bus.h"
#include "shell/hosts/desktop/desktop_host_factory.h"
#include "shell/instance_bus.h"
#include "shell/main_loop.h"
#include "shell/notifications.h"
#include "shell/webkit_page_script.h"

namespace brevolin {

std::unique_ptr<Shell> make_desktop_host(const AppContext& context) {
  // X11 first: under Wayland a client cannot place its popover under the status-bar icon, and
  // XWayland lets it; a session without XWayland still gets Wayland.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<DesktopHost>(context);
}

// The module's one entry point, looked up by name when the program loads it.
extern "C" [[gnu::visibility("default")]] Shell* brevolin_make_desktop_host(
    const AppContext& context) {
  return make_desktop_host(context).release();
}

DesktopHost::DesktopHost(const AppContext& context)
    : context_(context),
      software_gl_(gl_renders_in_software(Roots::system(), std::getenv("LIBGL_ALWAYS_SOFTWARE"))) {}

DesktopHost::~DesktopHost() {
  end_status_items();
  if (bus_) g_object_unref(bus_);
}

void DesktopHost::on_main(std::function<void()> work) {
  // Window work asked for on the main thread runs in place, so a handler's steps keep their
  // order with what GTK does in between; other threads queue it.
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
  } else {
    post_to_main_loop(std::move(work));
  }
}

DesktopHost::Surface* DesktopHost::surface(std::string_view label) {
  auto it = surfaces_.find(label);
  return it == surfaces_.end() ? nullptr : &it->second;
}

bool DesktopHost::has_window(std::string_view label) const {
  return context_.window(label) != nullptr;
}

void DesktopHost::with_window(std::string_view label, void (*work)(GtkWindow*)) {
  on_main([this, l = std::string(label), work] {
    if (Surface* s = surface(l)) work(GTK_WINDOW(s->window));
  });
}

void DesktopHost::show_window(std::string_view label) {
  with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

void DesktopHost::hide_window(std::string_view label) {
  with_window(label, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

void DesktopHost::unminimize_window(std::string_view label) {
  with_window(label, gtk_window_deiconify);
}

void DesktopHost::focus_window(std::string_view label) {
  on_main([this, l = std::string(label)] {
    Surface* s = surface(l);
    if (!s) return;
    // A click in the status bar happens in the panel's process, so our own last input may be
    // older than what the user did in another program since; a window manager that dates the
    // request by it keeps the focus there. The click is the user's newest act: the request
    // carries the time now. Anything else keeps our own time and steals no focus.
    GdkWindow* window = gtk_widget_get_window(s->window);
    if (status_bar_request_ && window && GDK_IS_X11_WINDOW(window))
      gtk_window_present_with_time(GTK_WINDOW(s->window), gdk_x11_get_server_time(window));
    else
      gtk_window_present(GTK_WINDOW(s->window));
  });
}

void DesktopHost::minimize_window(std::string_view label) {
  with_window(label, gtk_window_iconify);
}

void DesktopHost::toggle_maximize_window(std::string_view label) {
  with_window(label, [](GtkWindow* w) {
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  });
}

void DesktopHost::set_window_theme(std::string_view, bool dark) {
  // One GTK setting serves both windows; the pages also follow the `theme` event.
  on_main([dark] {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 dark ? TRUE : FALSE, nullptr);
  });
}

void DesktopHost::run_script(Surface& s, const std::string& script) {
  webkit_web_view_evaluate_javascript(s.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void DesktopHost::emit_to(std::string_view label, std::string_view event,
                          std::string_view payload) {
  on_main([this, l = std::string(label), script = webkit_event_script(event, payload)] {
    if (Surface* s = surface(l)) run_script(*s, script);
  });
}

void DesktopHost::emit_all(std::string_view event, std::string_view payload) {
  on_main([this, script = webkit_event_script(event, payload)] {
    for (auto& [label, s] : surfaces_) run_script(s, script);
  });
}

void DesktopHost::record_tray_icon(const TrayIconEvent& event) { last_icon_ = event.icon; }

bool DesktopHost::move_window_under_tray_icon(std::string_view label) {
  Surface* s = surface(label);
  if (!s || !last_icon_) return false;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(s->window), &width, &height);
  std::optional<TrayIconRect> workarea;
  GdkDisplay* display = gtk_widget_get_display(s->window);
  if (GdkMonitor* monitor =
          gdk_display_get_monitor_at_point(display, last_icon_->x, last_icon_->y)) {
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    workarea = TrayIconRect{r.x, r.y, r.width, r.height};
  }
  auto [x, y] = popover_origin(*last_icon_, width, height, workarea);
  gtk_window_move(GTK_WINDOW(s->window), x, y);
  return true;
}

void DesktopHost::notify(std::string_view title, std::string_view body) {
  send_desktop_notification(title, body);
}

bool DesktopHost::can_notify() { return desktop_notifications_available(); }

void DesktopHost::show_notice(std::string_view label, std::string_view text) {
  on_main([this, l = std::string(label), t = std::string(text)] {
    Surface* s = surface(l);
    if (!s) return;
    GtkWidget* bar = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
    GtkWidget* line = gtk_label_new(t.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(line), TRUE);
    gtk_label_set_xalign(GTK_LABEL(line), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), line);
    g_signal_connect(bar, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    // After the menu bar, above the page.
    gtk_box_pack_start(GTK_BOX(s->box), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
  });
}

void DesktopHost::post_to_main(std::function<void()> work) { post_to_main_loop(std::move(work)); }

void DesktopHost::on_window_focus(Surface& s, bool focused) {
  // Only a focus loss while shown counts: hiding the popover also takes its focus.
  if (s.label == kPopoverLabel && !focused && gtk_widget_get_visible(s.window))
    popover_focus_lost_at_ = g_get_monotonic_time();
  if (handlers_.on_window_event)
    handlers_.on_window_event(s.label, {WindowEventKind::Focused, focused});
}

void DesktopHost::on_window_delete(Surface& s) {
  if (!handlers_.on_window_event) return;
  // Neither window is ever destroyed: the main window hides, the popover hides as on focus loss.
  if (s.label == kWindowLabel)
    handlers_.on_window_event(s.label, {WindowEventKind::CloseRequested});
  else
    handlers_.on_window_event(s.label, {WindowEventKind::Focused, false});
}

int DesktopHost::run(ShellHandlers handlers) {
  handlers_ = std::move(handlers);
  // The web processes start in our working folder, and a crash of one writes its core file
  // there where the system keeps core files beside the program (a core_pattern of "core"):
  // started from a launcher or a terminal, that folder is the user's home. Cores of gigabytes
  // do not belong there, and a user cannot write to the root folder.
  if (chdir("/") != 0) {
    // Stays where it was started.
  }
  make_web_context();
  for (const WindowSpec& spec : context_.windows) make_surface(spec);
  bus_ = session_bus();
  if (bus_) {
    g_object_ref(bus_);
    watch_status_host();
    export_instance_reopen(bus_, [this] {
      if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::Reopen);
    });
  }
  if (handlers_.on_setup) handlers_.on_setup();
  // The program runs on without a status bar; a later start reaches it, if at all, through the
  // runtime directory.
  if (!bus_ && handlers_.on_no_status_bar) handlers_.on_no_status_bar(false);
  run_main_loop([this] { request_exit(0); });
  close_pages();
  // The process ends without its destructors: what this run put on the bar and in the runtime
  // directory goes now, however the end was asked for (the menu, a signal, a lost bus).
  end_status_items();
  return exit_code_;
}

void DesktopHost::request_exit(int code) {
  post_to_main([this, code] { run_exit_sequence(handlers_, exiting_, exit_code_, code); });
}

}  // namespace brevolin
