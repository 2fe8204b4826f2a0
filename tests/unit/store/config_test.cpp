/*
 * Tests normalize_config, which takes the current time in milliseconds. It clamps numbers into
 * ranges, with dependent pairs clamped in order, and resets some unknown texts to defaults while
 * passing others through. It also deduplicates id lists and filters some of them, and drops
 * snoozes that have expired.
 */
#include "store/config_rules.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

using Ids = std::vector<std::string>;

TEST(Config, DefaultsSurviveNormalisation) {
  // The defaults are already normal at a realistic current time.
  EXPECT_EQ(normalize_config(default_config(), 1'700'000'000'000), default_config());
}

TEST(Config, PaceAndAgeClampsRunInOrder) {
  struct Case {
    std::uint64_t fast, idle, want_fast, want_idle;
  };
  // fastSecs is clamped to 1 through 10 first, then idleSecs to fastSecs through 60. So 30/5 gives
  // 10/10 and 3/600 gives 3/60.
  for (auto c : std::initializer_list<Case>{
           {0, 0, 1, 1}, {30, 5, 10, 10}, {3, 600, 3, 60}, {10, 60, 10, 60}, {2, 61, 2, 60}}) {
    Config in;
    in.fastSecs = c.fast;
    in.idleSecs = c.idle;
    auto out = normalize_config(in, 0);
    EXPECT_EQ(out.fastSecs, c.want_fast) << c.fast << "/" << c.idle;
    EXPECT_EQ(out.idleSecs, c.want_idle) << c.fast << "/" << c.idle;
  }

  struct Hours {
    std::uint64_t stale, abandoned, want_stale, want_abandoned;
  };
  // staleHours is clamped to 1 through 720, then abandonedHours to staleHours+1 through 2160. So
  // 0/0 gives 1/2 and 1000/100 gives 720/721.
  for (auto c : std::initializer_list<Hours>{{0, 0, 1, 2},
                                             {1000, 100, 720, 721},
                                             {4, 4, 4, 5},
                                             {4, 5000, 4, 2160},
                                             {720, 2160, 720, 2160}}) {
    Config in;
    in.staleHours = c.stale;
    in.abandonedHours = c.abandoned;
    auto out = normalize_config(in, 0);
    EXPECT_EQ(out.staleHours, c.want_stale) << c.stale << "/" << c.abandoned;
    EXPECT_EQ(out.abandonedHours, c.want_abandoned) << c.stale << "/" << c.abandoned;
  }

  Config in;
  in.idleDevHours = 0;
  in.cpuHogMinutes = 0;
  // idleDevHours stays within 1 through 336, and cpuHogMinutes within 2 through 120.
  EXPECT_EQ(normalize_config(in, 0).idleDevHours, 1u);
  EXPECT_EQ(normalize_config(in, 0).cpuHogMinutes, 2u);
  in.idleDevHours = 337;
  in.cpuHogMinutes = 4'294'967'295u;
  EXPECT_EQ(normalize_config(in, 0).idleDevHours, 336u);
  EXPECT_EQ(normalize_config(in, 0).cpuHogMinutes, 120u);
}

TEST(Config, FloatThresholdsClampWithBoundsKept) {
  struct Case {
    float Config::*field;
    float in, want;
  };
  // Each float field keeps its bounds exactly: cpuHogPercent 20 through 800, memoryGrowthGb 0.25
  // through 32, and diskBurstGb 0.5 through 200. networkBurstGb runs 0.25 through 200, and a huge
  // value clamps like any other.
  for (auto c : std::initializer_list<Case>{{&Config::cpuHogPercent, 15.5f, 20.0f},
                                            {&Config::cpuHogPercent, 1000.0f, 800.0f},
                                            {&Config::cpuHogPercent, 20.0f, 20.0f},
                                            {&Config::cpuHogPercent, 800.0f, 800.0f},
                                            {&Config::memoryGrowthGb, 0.1f, 0.25f},
                                            {&Config::memoryGrowthGb, 33.0f, 32.0f},
                                            {&Config::diskBurstGb, 0.25f, 0.5f},
                                            {&Config::diskBurstGb, 200.0f, 200.0f},
                                            {&Config::networkBurstGb, -3.0f, 0.25f},
                                            {&Config::networkBurstGb, 1e30f, 200.0f}}) {
    Config in;
    in.*c.field = c.in;
    EXPECT_EQ(normalize_config(in, 0).*c.field, c.want) << c.in;
  }
}

TEST(Config, TextsAndIdLists) {
  Config in;
  in.menuBarStyle = "Graph";
  in.textSize = "120";
  in.theme = "auto";
  in.cpuScale = "anything";
  in.menuBar = {"cpu", "CPU", "cpu", "fan", "power"};
  in.pulseTiles = {"audio", "cpu"};
  in.hiddenScreens = {"history", "history", "settings", "overview"};
  // Unknown style and text size reset to both and auto, while theme and cpuScale pass through
  // unchecked.
  auto out = normalize_config(in, 0);
  EXPECT_EQ(out.menuBarStyle, "both");
  EXPECT_EQ(out.textSize, "auto");
  EXPECT_EQ(out.theme, "auto");
  EXPECT_EQ(out.cpuScale, "anything");
  // menuBar drops repeats and unknown ids, CPU and power here. pulseTiles keeps audio.
  // hiddenScreens drops repeats, settings and overview.
  EXPECT_EQ(out.menuBar, (Ids{"cpu", "fan"}));
  EXPECT_EQ(out.pulseTiles, (Ids{"audio", "cpu"}));
  EXPECT_EQ(out.hiddenScreens, (Ids{"history"}));

  in = Config{};
  in.menuBar.clear();
  in.menuBarStyle = "graph";
  in.textSize = "Auto";
  // An empty menuBar stays empty, lower-case graph is kept as a style, and Auto comes back as
  // auto.
  out = normalize_config(in, 0);
  EXPECT_TRUE(out.menuBar.empty());
  EXPECT_EQ(out.menuBarStyle, "graph");
  EXPECT_EQ(out.textSize, "auto");
}

TEST(Config, ExpiredSnoozesDropAtTheCurrentMillisecond) {
  Config in;
  in.snoozed = {{"a", 999}, {"b", 1000}, {"c", 1001}};
  // A snooze ending at or before now is dropped. At now 1000, both 999 and 1000 go and only 1001
  // stays.
  auto out = normalize_config(in, 1000);
  EXPECT_EQ(out.snoozed, (std::map<std::string, std::uint64_t>{{"c", 1001}}));
}

}  // namespace
}  // namespace brevolin
