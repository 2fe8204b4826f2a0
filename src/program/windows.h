// The two windows, the Dock-icon state and the run events kept in step with the flags of
// AppState.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "program/shell.h"

namespace brevolin {

struct App;

// The one way to bring up the main window; a given route waits in PENDING_ROUTE and is announced
// with `navigate`. Always hides the popover.
void open_window_at_route(App& app, std::optional<std::string> route);
// Drops the waiting route when it is `route` (one that no longer applies).
void forget_pending_route(std::string_view route);
void hide_popover_window(App& app);
void on_window_event(App& app, std::string_view label, const WindowEvent& event);
void on_run_event(App& app, RunEvent event);
// Writes history.json under `inner`; every quit path calls it before the process ends.
void flush_history(App& app);

}  // namespace brevolin
