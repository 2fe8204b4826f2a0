/*
 * Tests how plan_tick picks a tick's interval, whether the tick is full and the next counter, how
 * wake_early cuts a planned sleep short, how decide_dark settles the theme, and when
 * insights_to_notify lets an insight through. With nothing shown, ticks run at 5 s and the counter
 * climbs. A popover or a focused window runs at 2 s, full, and resets the counter to 0.
 * Notifications wait until an insight is 60 s old, skip info, and repeat only after more than six
 * hours.
 */
#include "sampler/tick_plan.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

TEST(TickPlan, PaceAndKind) {
  struct Case {
    const char* what;
    TickFlags flags;
    bool first;
    std::uint64_t counter;
    std::uint64_t interval;
    bool full;
    std::uint64_t next;
  };
  const Case cases[] = {
      {"first tick, nothing shown", {}, true, 0, 2, true, 1},
      {"idle light tick", {}, false, 1, 5, false, 2},
      {"idle third tick is full", {}, false, 3, 5, true, 4},
      {"popover shown", {true, false, false}, false, 7, 2, true, 0},
      {"window shown and focused", {false, true, true}, false, 4, 2, true, 0},
      {"window shown, not focused", {false, true, false}, false, 4, 5, true, 0},
  };
  for (const auto& c : cases) {
    // Every case passes its flags as both flag arguments.
    TickPlan p = plan_tick(c.flags, c.flags, c.first, c.counter, 2, 5);
    EXPECT_EQ(p.interval_secs, c.interval) << c.what;
    EXPECT_EQ(p.full, c.full) << c.what;
    EXPECT_EQ(p.next_counter, c.next) << c.what;
  }
}

TEST(TickPlan, WakesWhenTheUserLooks) {
  TickPlan idle = plan_tick({}, {}, false, 1, 2, 5);
  EXPECT_FALSE(wake_early(idle, {}));
  EXPECT_TRUE(wake_early(idle, {true, false, false}));
  EXPECT_TRUE(wake_early(idle, {false, true, false}));
  TickPlan focused = plan_tick({false, true, true}, {false, true, true}, false, 0, 2, 5);
  EXPECT_FALSE(wake_early(focused, {true, true, true}));  // already fast and full
  TickPlan popover = plan_tick({true, false, false}, {true, false, false}, false, 0, 2, 5);
  EXPECT_FALSE(wake_early(popover, {true, false, false}));
  TickPlan unfocused = plan_tick({false, true, false}, {false, true, false}, false, 0, 2, 5);
  // An unfocused window is planned full but slow, so gaining focus wakes it for the faster pace.
  EXPECT_TRUE(wake_early(unfocused, {false, true, true}));
  EXPECT_FALSE(wake_early(unfocused, {false, true, false}));
}

TEST(TickPlan, Theme) {
  EXPECT_TRUE(decide_dark("dark", std::nullopt));
  // An explicit light or dark choice wins over the second argument, and case does not matter.
  EXPECT_FALSE(decide_dark("light", "Dark"));
  EXPECT_TRUE(decide_dark("Dark", "DARK"));
  EXPECT_FALSE(decide_dark("system", std::nullopt));
  EXPECT_FALSE(decide_dark("system", "Light"));
}

TEST(TickPlan, NotificationTiming) {
  auto insight = [](std::string id, Severity s, std::uint64_t first_seen) {
    Insight i;
    i.id = std::move(id);
    i.severity = s;
    i.firstSeen = first_seen;
    return i;
  };
  const std::uint64_t now = 100'000'000;
  std::vector<Insight> insights{insight("young", Severity::warning, now - 59'999),
                                insight("old", Severity::critical, now - 60'000),
                                insight("info", Severity::info, 0)};
  std::unordered_map<std::string, std::uint64_t> notified;
  auto due = insights_to_notify(insights, notified, now);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0]->id, "old");
  // Exactly six hours after its notice, old is not repeated, so the one returned is young, which
  // is now past 60 s.
  EXPECT_TRUE(insights_to_notify(insights, notified, now + 21'600'000).size() ==
              1u);  // "young" now
  EXPECT_EQ(notified["old"], now);
  auto again = insights_to_notify(insights, notified, now + 21'600'001);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->id, "old");
  // An entry far older than the repeat interval is dropped from notified on the next call, even
  // when no insights are passed.
  notified["stale"] = now - 86'400'000;
  insights_to_notify({}, notified, now + 21'600'001);
  EXPECT_EQ(notified.count("stale"), 0u);
}

}  // namespace
}  // namespace brevolin
