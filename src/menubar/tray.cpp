#include "menubar/tray.h"

#include <optional>

#include "program/app.h"
#include "program/app_state.h"
#include "program/windows.h"
#include "sampler/frame_json.h"

namespace brevolin {

void on_tray_icon_event(App& app, const TrayIconEvent& event) {
  // The popover opens under the icon clicked last, whichever icon that was.
  app.shell.record_tray_icon(event);
  if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left &&
      event.state == TrayIconEvent::State::Up)
    toggle_popover(app);
}

void toggle_popover(App& app) {
  Shell& shell = app.shell;
  if (!shell.has_window(kPopoverLabel)) return;
  if (POPOVER_VISIBLE.load(std::memory_order_relaxed)) {
    hide_popover_window(app);
    return;
  }
  // Without a recorded icon the window stays where it was.
  (void)shell.move_window_under_tray_icon(kPopoverLabel);
  shell.show_window(kPopoverLabel);
  shell.focus_window(kPopoverLabel);
  set_shown_flag(app.state, POPOVER_VISIBLE, true);
  std::optional<Frame> copy;
  {
    std::lock_guard lock(app.state.last_frame.mutex);
    copy = app.state.last_frame.value;
  }
  // Before the first sample the page asks for the frame itself.
  if (copy) shell.emit_to(kPopoverLabel, "frame", serialize_frame(*copy));
}

void on_tray_menu_event(App& app, std::string_view id) {
  if (id == "open") {
    open_window_at_route(app, std::nullopt);
  } else if (id == "settings") {
    open_window_at_route(app, "settings");
  } else if (id == "quit") {
    flush_history(app);
    app.shell.request_exit(0);
  }
}

}  // namespace brevolin
