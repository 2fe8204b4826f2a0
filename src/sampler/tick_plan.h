// The sampler loop's decisions, as plain functions of the flags and counters they read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/frame.h"

namespace brevolin {

struct TickFlags {
  bool popover_visible = false;
  bool window_visible = false;
  bool window_focused = false;
};

struct TickPlan {
  bool shown_at_start = false;
  bool fast_at_start = false;
  std::uint64_t interval_secs = 0;
  bool full = false;
  std::uint64_t next_counter = 0;
};

// Pace and kind of one tick. `start` is read when the tick begins, `now` when the pace is chosen.
TickPlan plan_tick(const TickFlags& start, const TickFlags& now, bool first_tick,
                   std::uint64_t tick_counter, std::uint64_t fast_secs, std::uint64_t idle_secs);

// Whether a sleeping tick ends early because the user opened or focused a window.
bool wake_early(const TickPlan& plan, const TickFlags& now);

// Dark when the setting is exactly "dark", light when exactly "light", else the system's
// appearance ("dark" in any ASCII case is dark; nothing readable is light).
bool decide_dark(const std::string& theme_setting, const std::optional<std::string>& system_style);

// The insights that get a system notification now, in frame order, with `notified_at` updated
// and pruned of entries a day old.
std::vector<const Insight*> insights_to_notify(
    const std::vector<Insight>& insights,
    std::unordered_map<std::string, std::uint64_t>& notified_at, std::uint64_t now_ms);

}  // namespace brevolin
