/*
 * Golden tests for the machine-wide rules: memory pressure, swap, low disk, heat, battery drain
 * and accessory batteries. Each test builds its inputs with small local helpers and compares the
 * whole Insight, or std::nullopt, against an expected value. The cases sit on the thresholds, one
 * byte or one unit on each side, and check the exact sentences with their rounded sizes.
 */
#include "engine/insights/machine_rules.h"

#include <gtest/gtest.h>

#include "engine/insights/power_rules.h"
#include "insight_test_support.h"

namespace brevolin {
namespace {

// The OS name that rules such as low disk and hot put into their text.
constexpr std::string_view kOs = "Debian GNU/Linux";

// Warning and critical memory pressure share this advice.
const char* kPressureAdvice =
    "Everything gets slower from here. Freeing memory is the fix; buying more is the long-term "
    "one.";

// Total memory is always 16 GiB, so swap thresholds can be read as a share of it.
MemoryStats memory(MemoryPressure pressure, float pct, std::uint64_t swap) {
  MemoryStats m;
  m.total = 16 * kGiBBytes;
  m.pressure = pressure;
  m.pressurePct = pct;
  m.swapUsed = swap;
  return m;
}

// 5'583'457'485 bytes print as 5.20 GB and 3'328'599'654 as 3.10 GB (divided by 2^30). The system
// holds 9 GiB.
std::vector<Group> ranked_world() {
  Group a = make_group("/Applications/A.app", GroupKind::app, "A", 5'583'457'485ULL);
  Group b = make_group("exec:/opt/b", GroupKind::cli, "B", 3'328'599'654ULL);
  Group os = make_group("system", GroupKind::system, "Debian GNU/Linux", 9 * kGiBBytes, 0, false);
  return {os, b, a};  // the ranking must re-sort and leave the system out
}

// The system's 9 GiB puts it first in the sentence, but the quit action goes to A.
TEST(MemoryPressure, TheOsOwnProcessesHoldingMoreThanAnyAppAreNamedFirst) {
  auto got = memory_pressure_insight(memory(MemoryPressure::warning, 71, 0), ranked_world(), {}, 0);
  ASSERT_TRUE(got && got->action);
  EXPECT_EQ(got->detail,
            "Memory pressure is 71%. Debian GNU/Linux (9.00 GB) and A (5.20 GB) hold the most.");
  EXPECT_EQ(got->action->label, "Quit A");  // the OS's own processes are never offered to quit
}

TEST(MemoryPressure, WarningNamesTheTwoLargestAndQuitsTheFirstThatMay) {
  std::vector<Group> groups = ranked_world();
  // With the system at 1 GiB, A and B are the two named. The 2 GiB of swap adds the "moved to
  // disk" clause, and the evidence is passed through unchanged.
  groups[0].memory = kGiBBytes;  // the OS's own processes hold less than either app
  Insight want = expected("memory-pressure", InsightKind::memory_pressure, Severity::warning,
                          "RAM is getting tight",
                          "Memory pressure is 71%, with 2.00 GB moved to disk. A (5.20 GB) and B "
                          "(3.10 GB) hold the most.",
                          kPressureAdvice);
  want.evidence = {60, 65, 71};
  want.action = InsightAction{"quit-group", "Quit A", "/Applications/A.app", 5'583'457'485ULL};
  EXPECT_EQ(memory_pressure_insight(memory(MemoryPressure::warning, 71, 2 * kGiBBytes), groups,
                                    {60, 65, 71}, 0),
            want);

  // With A unable to quit, the action falls to the next in rank, B.
  groups[2].canQuit = false;  // A may not quit: B is offered
  auto got = memory_pressure_insight(memory(MemoryPressure::warning, 71, 0), groups, {}, 0);
  ASSERT_TRUE(got && got->action);
  EXPECT_EQ(got->action->label, "Quit B");
}

// 93.4 prints as 93%. At critical, the action frees the reclaimable bytes given, 300 MiB, instead
// of quitting A.
TEST(MemoryPressure, CriticalOffersTheReclaimableBytes) {
  std::vector<Group> one{make_group("/Applications/A.app", GroupKind::app, "A", 5'583'457'485ULL)};
  Insight want = expected("memory-pressure", InsightKind::memory_pressure, Severity::critical,
                          "RAM is exhausted \u2014 everything is slowing down",
                          "Memory pressure is 93%. A (5.20 GB) hold the most.", kPressureAdvice);
  want.action = InsightAction{"clean-reclaimable", "Free 300 MB", "reclaimable", 300 * kMiBBytes};
  EXPECT_EQ(
      memory_pressure_insight(memory(MemoryPressure::critical, 93.4f, 0), one, {}, 300 * kMiBBytes),
      want);
}

// With no groups, the subject stays empty, leaving a double space. There is no action, and normal
// pressure yields nothing.
TEST(MemoryPressure, WithoutGroupsTheSentenceHasNoSubject) {
  auto got = memory_pressure_insight(memory(MemoryPressure::critical, 93, 0), {}, {}, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->detail, "Memory pressure is 93%.  hold the most.");
  EXPECT_EQ(got->action, std::nullopt);
  EXPECT_EQ(memory_pressure_insight(memory(MemoryPressure::normal, 93, 0), {}, {}, 0),
            std::nullopt);
}

// Swap is reported only above a quarter of total memory: on 16 GiB, 4 GiB + 1 byte is reported and
// exactly 4 GiB is not. Warning pressure suppresses it even at 8 GiB.
TEST(SwapHeavy, GoldenTable) {
  const std::uint64_t four = 4 * kGiBBytes;
  Insight want = expected(
      "swap", InsightKind::swap_heavy, Severity::info, "4.00 GB of RAM has spilled onto disk",
      "Pressure is normal right now, but earlier the computer ran out of room and "
      "swapped.",
      "Swap is slow to read back. Restarting the largest apps clears most of it.");
  EXPECT_EQ(swap_heavy_insight(memory(MemoryPressure::normal, 40, four + 1)), want);
  EXPECT_EQ(swap_heavy_insight(memory(MemoryPressure::normal, 40, four)), std::nullopt);
  MemoryStats big = memory(MemoryPressure::normal, 40, 5 * kGiBBytes);
  big.total = 20 * kGiBBytes;  // a quarter is exactly 5 GiB: not above it
  EXPECT_EQ(swap_heavy_insight(big), std::nullopt);
  EXPECT_EQ(swap_heavy_insight(memory(MemoryPressure::warning, 40, 8 * kGiBBytes)), std::nullopt);
}

// Free space below 10 GiB is a warning and below 5 GiB is critical. 100'000'000'000 bytes print as
// 93.1 GB, 2'000'000'000'000 as 1.82 TB and 90'000'000'000 as 83.8 GB.
TEST(LowDisk, GoldenTable) {
  auto disk = [](std::uint64_t total, std::uint64_t free) {
    DiskStats d;
    d.total = total;
    d.free = free;
    return d;
  };
  auto low = [](Severity sev, const char* detail) {
    Insight in = expected("low-disk", InsightKind::low_disk, sev, "Storage is nearly full", detail,
                          "Debian GNU/Linux needs free space for swap and updates. Below a few "
                          "gigabytes, apps start failing in odd ways.");
    // The action only opens Storage settings, so it predicts 0 bytes.
    in.action = InsightAction{"reveal-storage", "Open Storage settings", "storage", 0};
    return in;
  };
  const std::uint64_t ten = 10 * kGiBBytes;
  EXPECT_EQ(low_disk_insight(disk(100'000'000'000ULL, ten), kOs), std::nullopt);
  EXPECT_EQ(low_disk_insight(disk(100'000'000'000ULL, ten - 1), kOs),
            low(Severity::warning, "10.00 GB free of 93.1 GB."));
  EXPECT_EQ(low_disk_insight(disk(2'000'000'000'000ULL, 90'000'000'000ULL), kOs),
            low(Severity::warning, "83.8 GB free of 1.82 TB."));  // as Storage writes it
  EXPECT_EQ(low_disk_insight(disk(100'000'000'000ULL, 5 * kGiBBytes - 1), kOs),
            low(Severity::critical, "5.00 GB free of 93.1 GB."));
  EXPECT_EQ(low_disk_insight(disk(100'000'000'000ULL, 5 * kGiBBytes), kOs),
            low(Severity::warning, "5.00 GB free of 93.1 GB."));
  EXPECT_EQ(low_disk_insight(disk(0, 0), kOs), std::nullopt);
}

// Serious heat gives a warning, critical gives critical, and fair gives nothing. The own group at
// 800 is never named. With A and B tied at 50, both above the system's 30, the finding names B and
// takes its id and icon.
TEST(Hot, GoldenTable) {
  Group os = make_group("system", GroupKind::system, "Debian GNU/Linux", 0, 30);
  Group own = make_group("exec:/opt/brevolin", GroupKind::cli, "brevolin", 0, 800);
  Group a = make_group("/Applications/A.app", GroupKind::app, "A", 0, 50);
  Group b = make_group("/Applications/B.app", GroupKind::app, "B", 0, 50);
  b.iconPath = "/Applications/B.app";
  const std::vector<Group> groups{os, own, a, b};
  const std::optional<std::string> own_id = own.id;
  const char* advice =
      "Heavy work, a warm room or a blocked vent. Performance returns as it cools.";

  Insight serious = expected(
      "hot", InsightKind::hot, Severity::warning, "Your computer is running hot and throttling",
      "Debian GNU/Linux is throttling to cool down. B is using 50% of a core.", advice);
  serious.groupId = b.id;
  serious.iconPath = b.iconPath;
  EXPECT_EQ(hot_insight(ThermalState::serious, groups, own_id, kOs), serious);
  // Only an idle system and the own group are left, so the detail has no second sentence and no
  // groupId.
  Group idle_os = os;
  idle_os.cpu = 0;
  EXPECT_EQ(hot_insight(ThermalState::critical, {idle_os, own}, own_id, kOs),
            expected("hot", InsightKind::hot, Severity::critical,
                     "Your computer is running hot and throttling",
                     "Debian GNU/Linux is throttling to cool down.", advice));
  EXPECT_EQ(hot_insight(ThermalState::fair, groups, own_id, kOs), std::nullopt);

  // At 75 the system outranks A and B, and it is named as itself.
  Group busy_os = os;
  busy_os.cpu = 75;
  Insight os_hot = expected(
      "hot", InsightKind::hot, Severity::warning, "Your computer is running hot and throttling",
      "Debian GNU/Linux is throttling to cool down. Debian GNU/Linux itself is using 75% of a "
      "core.",
      advice);
  os_hot.groupId = busy_os.id;
  os_hot.iconPath = busy_os.iconPath;
  EXPECT_EQ(hot_insight(ThermalState::serious, {busy_os, own, a, b}, own_id, kOs), os_hot);
}

// Each group gets one minute point per value, with only energy_j set.
HistoryStore energy_history(
    const std::vector<std::pair<std::string, std::vector<double>>>& series) {
  HistoryStore h;
  for (const auto& [id, joules] : series) {
    auto& list = h.group_minutes[id];
    for (double j : joules) {
      GroupMinutePoint p;
      p.energy_j = j;
      list.push_back(p);
    }
  }
  return h;
}

// A averages 300 J per minute over 10 minutes, which is 5.0 W, and 125 minutes left reads "2 h 5
// min". own and system are skipped despite 9000 J. B's last ten points average 4.0 W. C has only
// nine points and is not picked.
TEST(BatteryDrain, GoldenTable) {
  Group own = make_group("own", GroupKind::cli, "brevolin", 0);
  Group os = make_group("system", GroupKind::system, "Debian GNU/Linux", 0);
  Group a = make_group("/Applications/A.app", GroupKind::app, "A", kGiBBytes);
  a.iconPath = a.id;
  Group b = make_group("/Applications/B.app", GroupKind::app, "B", kGiBBytes, 0, false);
  Group c = make_group("/Applications/C.app", GroupKind::app, "C", kGiBBytes);
  const std::vector<Group> groups{own, os, a, b, c};
  const std::optional<std::string> own_id = "own";
  HistoryStore history = energy_history(
      {{"own", std::vector<double>(10, 9000)},
       {"system", std::vector<double>(10, 9000)},
       {"/Applications/A.app", std::vector<double>(10, 300)},
       {"/Applications/B.app", {9000, 9000, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240}},
       {"/Applications/C.app", std::vector<double>(9, 9000)}});
  PowerStats battery;
  battery.minutesToEmpty = 125;
  const char* advice = "Quitting it is the quickest way to more battery time.";

  Insight want = expected("battery-drain:/Applications/A.app", InsightKind::battery_drain,
                          Severity::info, "A is eating your battery",
                          "5.0 W on average over 10 minutes; 2 h 5 min left at this rate.", advice);
  want.groupId = a.id;
  want.iconPath = a.iconPath;
  want.action = InsightAction{"quit-group", "Quit A", a.id, kGiBBytes};
  EXPECT_EQ(battery_drain_insight(battery, groups, own_id, history), want);

  // Equal rates: the later group, B, which may not quit.
  HistoryStore tie = energy_history({{"/Applications/A.app", std::vector<double>(10, 240)},
                                     {"/Applications/B.app", std::vector<double>(10, 240)}});
  // With no minutes to empty, the "left at this rate" clause is dropped. B may not quit, so there
  // is no action, and it has no icon.
  PowerStats unknown_left;
  Insight tied =
      expected("battery-drain:/Applications/B.app", InsightKind::battery_drain, Severity::info,
               "B is eating your battery", "4.0 W on average over 10 minutes.", advice);
  tied.groupId = b.id;
  EXPECT_EQ(battery_drain_insight(unknown_left, groups, own_id, tie), tied);

  // 239 J per minute is just under 4.0 W, so nothing is reported. Being plugged in, or having no
  // power stats, also yields nothing.
  HistoryStore weak = energy_history({{"/Applications/A.app", std::vector<double>(10, 239)}});
  EXPECT_EQ(battery_drain_insight(battery, groups, own_id, weak), std::nullopt);
  PowerStats plugged = battery;
  plugged.pluggedIn = true;
  EXPECT_EQ(battery_drain_insight(plugged, groups, own_id, history), std::nullopt);
  EXPECT_EQ(battery_drain_insight(std::nullopt, groups, own_id, history), std::nullopt);
}

// Only name, connection and the four optional battery levels are set. A device is connected unless
// told otherwise.
BluetoothDevice device(std::string name, std::optional<std::uint8_t> battery,
                       std::optional<std::uint8_t> left, std::optional<std::uint8_t> right,
                       std::optional<std::uint8_t> case_ = std::nullopt, bool connected = true) {
  BluetoothDevice d;
  d.name = std::move(name);
  d.connected = connected;
  d.battery = battery;
  d.left = left;
  d.right = right;
  d.case_ = case_;
  return d;
}

// Buds and Pods name their weaker side. A case at 3% alone is ignored. The Mouse at 5% is a
// warning, while the Keyboard at 15% is info and the Trackpad at 16% is not reported. Away is
// disconnected and skipped. Headset reports its 9% bud over its 30% battery, without naming a
// side.
TEST(LowAccessoryBattery, GoldenTable) {
  auto low = [](const std::string& name, Severity sev, const char* title) {
    return expected("accessory-battery:" + name, InsightKind::low_accessory_battery, sev, title,
                    "It will disconnect soon.", "Charge it now to avoid losing it mid-task.");
  };
  const std::vector<BluetoothDevice> devices{
      device("Buds", std::nullopt, 12, 40),
      device("Pods", std::nullopt, 40, 12),
      device("Case only", std::nullopt, std::nullopt, std::nullopt, 3),
      device("Mouse", 5, std::nullopt, std::nullopt),
      device("Keyboard", 15, std::nullopt, std::nullopt),
      device("Trackpad", 16, std::nullopt, std::nullopt),
      device("Away", 1, std::nullopt, std::nullopt, std::nullopt, false),
      device("Headset", 30, 9, 10),
  };
  EXPECT_EQ(low_accessory_battery_insights(devices),
            (std::vector<Insight>{low("Buds", Severity::info, "Buds (left) is at 12%"),
                                  low("Pods", Severity::info, "Pods (right) is at 12%"),
                                  low("Mouse", Severity::warning, "Mouse is at 5%"),
                                  low("Keyboard", Severity::info, "Keyboard is at 15%"),
                                  low("Headset", Severity::info, "Headset is at 9%")}));
}

}  // namespace
}  // namespace brevolin
