/*
 * Runs the sampler thread's ticks. Each tick copies the config under the state lock, plans the
 * tick from the visibility flags, takes a sample, then applies the theme, updates the menu bar,
 * posts notifications and sends the frame to visible windows before storing it as the last frame.
 * The loop then sleeps until the plan's interval ends, or wakes early when a change to the shown
 * windows calls for it. Theme, notification and readout state live in locals of sampler_loop and
 * carry over from tick to tick.
 */
#include "app/sampler_loop.h"

#include <chrono>
#include <unordered_map>

#include "menubar/menu_bar_step.h"
#include "platform/appearance.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/locked_sample.h"
#include "program/shell.h"
#include "sampler/frame_json.h"
#include "sampler/take_sample.h"
#include "sampler/tick_plan.h"
#include "util/json_writer.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

// Relaxed loads order nothing against other memory, and the three values are read one by one, not
// as one snapshot.
TickFlags read_flags() {
  return {POPOVER_VISIBLE.load(std::memory_order_relaxed),
          WINDOW_VISIBLE.load(std::memory_order_relaxed),
          WINDOW_FOCUSED.load(std::memory_order_relaxed)};
}

void apply_theme(App& app, const Config& config, std::optional<bool>& applied_dark,
                 InterfaceStyleHandle& style) {
  // A fixed "dark" or "light" theme passes no system style, so the system style is only read for
  // other theme values.
  bool dark = decide_dark(config.theme, config.theme == "dark" || config.theme == "light"
                                            ? std::nullopt
                                            : read_system_interface_style(style));
  // Nothing is done when the result matches the last one applied; the first tick always applies,
  // since applied_dark starts empty.
  if (applied_dark && *applied_dark == dark) return;
  for (auto label : {kPopoverLabel, kWindowLabel})
    if (app.shell.has_window(label)) app.shell.set_window_theme(label, dark);
  const char* text = dark ? "dark" : "light";
  {
    // The shared theme value is written before the event is emitted.
    std::lock_guard lock(CURRENT_THEME.mutex);
    CURRENT_THEME.value = text;
  }
  app.shell.emit_all("theme", json::quote(text));
  applied_dark = dark;
}

void notify_insights(App& app, const Config& config, const Frame& frame,
                     std::unordered_map<std::string, std::uint64_t>& notified_at) {
  // notified_at persists across ticks, so insights_to_notify can weigh each insight against when
  // it was last notified.
  if (!config.notifications) return;
  for (const Insight* insight : insights_to_notify(frame.insights, notified_at, wall_clock_ms()))
    app.shell.notify(insight->title, insight->detail);
}

void deliver(App& app, const Frame& frame) {
  TickFlags now = read_flags();
  // With neither surface visible the frame is not serialized at all; otherwise it is serialized
  // once and shared by both.
  if (!now.popover_visible && !now.window_visible) return;
  std::string payload = serialize_frame(frame);
  if (now.popover_visible) app.shell.emit_to(kPopoverLabel, "frame", payload);
  if (now.window_visible) app.shell.emit_to(kWindowLabel, "frame", payload);
}

// `seen` is the flags' generation when the tick began, so a window opened while sampling ends
// the wait at once.
void sleep_until_next(AppState& state, const TickPlan& plan, UptimeClock::time_point t0,
                      std::uint64_t seen) {
  // The deadline counts from the tick's start, so sampling time is part of the interval: a 2 s
  // interval with 0.3 s of sampling sleeps about 1.7 s.
  const auto deadline = t0 + std::chrono::seconds(plan.interval_secs);
  // Each wake records the new generation so the next wait needs a later change; without an early
  // wake it waits on to the same deadline.
  while (wait_for_signal(state.shown_changed, seen, deadline)) {
    seen = signal_generation(state.shown_changed);
    if (wake_early(plan, read_flags())) return;
  }
}

}  // namespace

void sampler_loop(App& app) {
  AppState& state = app.state;
  std::uint64_t tick_counter = 0;
  bool first_tick = true;
  std::optional<bool> applied_dark;
  InterfaceStyleHandle style;
  std::unordered_map<std::string, std::uint64_t> notified_at;
  ReadoutState readouts;

  for (;;) {
    auto t0 = UptimeClock::now();
    // Taken before the flags are read, so a window shown after this point still ends the coming
    // wait.
    const std::uint64_t seen = signal_generation(state.shown_changed);
    TickFlags at_start = read_flags();
    Config config;
    {
      std::lock_guard lock(state.inner.mutex);
      // Copied so the lock is not held while sampling.
      config = state.inner.value.config;
    }
    TickPlan plan = plan_tick(at_start, read_flags(), first_tick, tick_counter, config.fastSecs,
                              config.idleSecs);
    Frame frame =
        take_locked_sample(state, plan.full, static_cast<float>(plan.interval_secs), first_tick);
    apply_theme(app, config, applied_dark, style);
    update_menu_bar(app, readouts, frame, config);
    notify_insights(app, config, frame, notified_at);
    deliver(app, frame);
    {
      std::lock_guard lock(state.last_frame.mutex);
      // Moved in only after delivery and notifications, which still read the frame.
      state.last_frame.value = std::move(frame);
    }
    sleep_until_next(state, plan, t0, seen);
    // The counter comes from the plan; first_tick is cleared only after a whole first pass.
    tick_counter = plan.next_counter;
    first_tick = false;
  }
}

}  // namespace brevolin
