// The page's reads of what the program already holds, and its window and quit requests.
#include "commands/command_table.h"
#include "commands/double_click.h"
#include "model/machine_info.h"
#include "platform/appearance.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/shell.h"
#include "program/windows.h"
#include "sampler/frame_json.h"
#include "util/json_writer.h"
#include "util/words.h"

namespace brevolin {
namespace {

// Copies the last frame while holding its lock and serializes the copy after the lock is released,
// so the lock is held only for the copy. Before any frame has been stored the answer is null.
Answer frame(CommandContext& c, const ArgReader&) {
  std::optional<Frame> copy;
  {
    std::lock_guard lock(c.app.state.last_frame.mutex);
    copy = c.app.state.last_frame.value;
  }
  if (!copy) return Answer::null();
  return Answer::value(serialize_frame(*copy));
}

// Writes the machine info held in the app state into a fresh writer and answers with the writer's
// text.
Answer machine(CommandContext& c, const ArgReader&) {
  json::Writer w;
  write_machine_info(w, c.app.state.machine_info);
  return Answer::value(w.take());
}

// The theme text is copied under its lock and answered as a quoted JSON string.
Answer theme(CommandContext&, const ArgReader&) {
  std::string text;
  {
    std::lock_guard lock(CURRENT_THEME.mutex);
    text = CURRENT_THEME.value;
  }
  return Answer::value(json::quote(text));
}

// Opens or routes first, then asks the shell whether the kWindowLabel window can be reached. If it
// cannot, the call answers with an error instead of null.
Answer open_window(CommandContext& c, const ArgReader& args) {
  open_window_at_route(c.app, args.optional_text("route"));
  if (!c.app.shell.window_reachable(kWindowLabel))
    return Answer::error("No web browser on this " + std::string(words::computer) +
                         " opened Brevolin's window.");
  return Answer::null();
}

// The swap leaves the pending route empty, so each route is handed out once. A second call answers
// null until another route is set.
Answer take_route(CommandContext&, const ArgReader&) {
  std::optional<std::string> route;
  {
    std::lock_guard lock(PENDING_ROUTE.mutex);
    route.swap(PENDING_ROUTE.value);
  }
  return route ? Answer::value(json::quote(*route)) : Answer::null();
}

Answer hide_popover(CommandContext& c, const ArgReader&) {
  hide_popover_window(c.app);
  return Answer::null();
}

// Acts on the window that made the call, not on a fixed label. The none case does nothing and
// still answers null.
Answer title_bar_double_click(CommandContext& c, const ArgReader&) {
  switch (decide_double_click(read_desktop_double_click_preference(), std::nullopt)) {
    case DoubleClickAction::minimize: c.app.shell.minimize_window(c.window_label); break;
    case DoubleClickAction::zoom: c.app.shell.toggle_maximize_window(c.window_label); break;
    case DoubleClickAction::none: break;
  }
  return Answer::null();
}

// History is flushed before the exit request with code 0 is made.
Answer quit_brevolin(CommandContext& c, const ArgReader&) {
  flush_history(c.app);
  c.app.shell.request_exit(0);
  return Answer::null();
}

}  // namespace
}  // namespace brevolin

// All eight commands are registered through table.main; none goes through table.blocking.
BREVOLIN_COMMANDS(window) {
  using namespace brevolin;
  table.main("frame", frame);
  table.main("machine", machine);
  table.main("theme", theme);
  table.main("open_window", open_window);
  table.main("take_route", take_route);
  table.main("hide_popover", hide_popover);
  table.main("title_bar_double_click", title_bar_double_click);
  table.main("quit_brevolin", quit_brevolin);
}
