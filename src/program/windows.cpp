/*
 * Keeps the main window and the popover in step with the visibility and focus flags of AppState,
 * and routes shell window and run events. Opening the main window stores any route in
 * PENDING_ROUTE before it touches the shell, and it always ends by hiding the popover. A Shown
 * event on either surface replays the last frame so that surface has data at once.
 */
#include "program/windows.h"

#include "program/app.h"
#include "program/app_state.h"
#include "sampler/frame_json.h"
#include "store/history_file.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

// A surface that just came up gets the latest frame at once instead of waiting for a tick.
void replay_last_frame(App& app, std::string_view label) {
  // The frame is copied while the lock is held and serialized after the lock is released, so the
  // sampler waits only for the copy.
  std::optional<Frame> copy;
  {
    std::lock_guard lock(app.state.last_frame.mutex);
    copy = app.state.last_frame.value;
  }
  // Nothing is sent before the first frame exists.
  if (copy) app.shell.emit_to(label, "frame", serialize_frame(*copy));
}

}  // namespace

void open_window_at_route(App& app, std::optional<std::string> route) {
  // The route is stored whether or not the main window exists yet.
  if (route) {
    std::lock_guard lock(PENDING_ROUTE.mutex);
    PENDING_ROUTE.value = *route;
  }
  Shell& shell = app.shell;
  if (shell.has_window(kWindowLabel)) {
    shell.set_regular_activation(true);
    shell.show_window(kWindowLabel);
    shell.unminimize_window(kWindowLabel);
    shell.focus_window(kWindowLabel);
    set_shown_flag(app.state, WINDOW_VISIBLE, true);
    if (route) shell.emit_all("navigate", json::quote(*route));
  }
  hide_popover_window(app);
}

void forget_pending_route(std::string_view route) {
  std::lock_guard lock(PENDING_ROUTE.mutex);
  if (PENDING_ROUTE.value == route) PENDING_ROUTE.value.reset();
}

void hide_popover_window(App& app) {
  if (app.shell.has_window(kPopoverLabel)) app.shell.hide_window(kPopoverLabel);
  set_shown_flag(app.state, POPOVER_VISIBLE, false);
}

void on_window_event(App& app, std::string_view label, const WindowEvent& event) {
  if (label == kWindowLabel) {
    switch (event.kind) {
      case WindowEventKind::CloseRequested:
        // With OUT_OF_REACH set, closing the window quits the app instead of hiding it, and
        // history is flushed before the exit request.
        if (OUT_OF_REACH.load(std::memory_order_relaxed)) {
          flush_history(app);
          app.shell.request_exit(0);
          return;
        }
        // Otherwise the close only hides the window, and regular activation, which
        // open_window_at_route turns on, is turned off again.
        app.shell.hide_window(kWindowLabel);
        set_shown_flag(app.state, WINDOW_VISIBLE, false);
        set_shown_flag(app.state, WINDOW_FOCUSED, false);
        app.shell.set_regular_activation(false);
        return;
      case WindowEventKind::Focused:
        set_shown_flag(app.state, WINDOW_FOCUSED, event.focused);
        return;
      case WindowEventKind::Shown:
        set_shown_flag(app.state, WINDOW_VISIBLE, true);
        replay_last_frame(app, label);
        return;
    }
  }
  if (label == kPopoverLabel) {
    // The popover hides itself as soon as it loses focus.
    if (event.kind == WindowEventKind::Focused && !event.focused) {
      app.shell.hide_window(kPopoverLabel);
      set_shown_flag(app.state, POPOVER_VISIBLE, false);
    } else if (event.kind == WindowEventKind::Shown) {
      set_shown_flag(app.state, POPOVER_VISIBLE, true);
      replay_last_frame(app, label);
    }
  }
}

void on_run_event(App& app, RunEvent event) {
  switch (event) {
    case RunEvent::Reopen: open_window_at_route(app, std::nullopt); return;
    // Both exit events flush, so history is written whichever of them arrives.
    case RunEvent::ExitRequested:
    case RunEvent::Exit: flush_history(app); return;
  }
}

void flush_history(App& app) {
  std::lock_guard lock(app.state.inner.mutex);
  SamplerState& s = app.state.inner.value;
  save_history(s.history_store, s.unreadable_stores.get());
}

}  // namespace brevolin
