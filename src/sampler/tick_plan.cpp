/*
 * Makes the sampler loop's choices as plain functions: each tick's pace and kind, whether a sleep
 * ends early, the theme, and which insights get a notification. plan_tick reads the window flags
 * twice, at the tick's start and again when the pace is chosen, and hands back the counter the
 * next tick starts from. insights_to_notify is the only function with state: it updates and prunes
 * the caller's `notified_at` map on each call.
 */
#include "sampler/tick_plan.h"

#include <algorithm>
#include <cctype>

namespace brevolin {
namespace {

constexpr std::uint64_t kRenotifyAfterMs = 21'600'000;
constexpr std::uint64_t kNotifyAgeMs = 60'000;
constexpr std::uint64_t kForgetAfterMs = 86'400'000;

// Never wraps round: a `then` later than `now` counts as no time passed.
std::uint64_t since(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace

TickPlan plan_tick(const TickFlags& start, const TickFlags& now, bool first_tick,
                   std::uint64_t tick_counter, std::uint64_t fast_secs, std::uint64_t idle_secs) {
  TickPlan p;
  p.shown_at_start = start.popover_visible || start.window_visible;
  if (now.popover_visible) {
    p.fast_at_start = true;
    p.interval_secs = fast_secs;
  } else {
    p.fast_at_start = now.window_focused;
    p.interval_secs = first_tick || now.window_focused ? fast_secs : idle_secs;
  }
  // Full while shown, else one tick in three: counters 0, 1, 2, 3 give full, light, light, full.
  // Resetting to 0 while shown makes the first tick after hiding a full one.
  p.full = p.shown_at_start || tick_counter % 3 == 0;
  p.next_counter = p.shown_at_start ? 0 : tick_counter + 1;
  return p;
}

bool wake_early(const TickPlan& plan, const TickFlags& now) {
  // A visible popover wakes the sleep unless this tick already began shown and at the fast pace.
  if (now.popover_visible) return !(plan.shown_at_start && plan.fast_at_start);
  if (now.window_focused && !plan.fast_at_start) return true;
  return !plan.shown_at_start && now.window_visible;
}

bool decide_dark(const std::string& theme_setting, const std::optional<std::string>& system_style) {
  if (theme_setting == "dark") return true;
  if (theme_setting == "light") return false;
  if (!system_style) return false;
  std::string s = *system_style;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s == "dark";
}

std::vector<const Insight*> insights_to_notify(
    const std::vector<Insight>& insights,
    std::unordered_map<std::string, std::uint64_t>& notified_at, std::uint64_t now_ms) {
  std::vector<const Insight*> out;
  for (const auto& insight : insights) {
    if (insight.severity != Severity::critical && insight.severity != Severity::warning) continue;
    auto it = notified_at.find(insight.id);
    if (it != notified_at.end() && since(now_ms, it->second) <= kRenotifyAfterMs) continue;
    // An insight waits a minute after first being seen; once sent, it is sent again only after six
    // hours. Example: first seen at 0, sent at 60,000, not again before 21,660,001.
    if (since(now_ms, insight.firstSeen) < kNotifyAgeMs) continue;
    notified_at[insight.id] = now_ms;
    out.push_back(&insight);
  }
  // Pruned after the loop, so entries just sent stay. Any entry a day old has also passed its
  // six-hour wait.
  std::erase_if(notified_at,
                [&](const auto& entry) { return since(now_ms, entry.second) >= kForgetAfterMs; });
  return out;
}

}  // namespace brevolin
