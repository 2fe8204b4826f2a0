/*
 * Tests derive_insights end to end through a World that owns every input of one sample. Each test
 * changes a few fields and then checks which findings come out, in what order, and with what
 * action bytes and evidence. Calling run or ids reruns the whole engine each time, so a test can
 * change a field between two checks. The later tests cover two more helpers: apply_first_seen,
 * which tracks when each finding id first appeared, and format_duration_words.
 */
#include "engine/insight_engine.h"

#include <gtest/gtest.h>

#include <set>

#include "insight_test_support.h"

namespace brevolin {
namespace {

// Everything one sample hands the engine, owned here so tests can change one piece at a time.
struct World {
  SystemStats system;
  std::vector<Group> groups;
  std::vector<Session> sessions;
  std::vector<ProcessInfo> orphans;
  std::vector<RawProcess> processes;
  std::unordered_map<std::int32_t, std::string> pid_groups;
  HistoryStore history;
  Config config = default_config();
  BluetoothSnapshot bluetooth;
  std::uint64_t now = 1'700'000'000'000ULL;
  std::optional<std::string> own;
  std::optional<InUseProbe> in_use;

  // A zero-sized disk keeps the low-disk rule silent (low_disk_insight returns nothing for disk(0,
  // 0)), so a default World produces no findings at all.
  World() { system.disk.total = 0; }

  // The OS name is fixed, and in_use is passed as a pointer that is null unless a test installs a
  // probe.
  std::vector<Insight> run() const {
    return derive_insights({system, groups, sessions, orphans, processes, pid_groups, history,
                            config, bluetooth, now, own, "Debian GNU/Linux",
                            in_use ? &*in_use : nullptr});
  }
  // Returns the finding ids in the order the engine returned them, which is what the ordering
  // tests compare against.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const Insight& in : run()) out.push_back(in.id);
    return out;
  }
  // A group that every per-group rule would report: hogging, leaking, writing and downloading.
  void add_noisy_group(const std::string& id, GroupKind kind) {
    // The group holds 6 GiB at CPU 300. Its 40 minute points each keep CPU 300 and write and send
    // 1 GiB. Memory rises 100 MiB per point, starting at 1 GiB.
    Group g = make_group(id, kind, id, 6 * kGiBBytes, 300);
    groups.push_back(g);
    auto& series = history.group_minutes[id];
    for (std::uint64_t i = 0; i < 40; ++i) {
      GroupMinutePoint p;
      p.cpu = 300;
      p.memory = kGiBBytes + i * 100 * kMiBBytes;
      p.disk_written = 1.0 * kGiBBytes;
      p.net_bytes = 1.0 * kGiBBytes;
      series.push_back(p);
    }
  }
};

// Only pid and memory are set, which is all the orphan-based findings are checked on here.
ProcessInfo orphan(std::uint32_t pid, std::uint64_t bytes) {
  ProcessInfo p;
  p.pid = pid;
  p.memoryBytes = bytes;
  return p;
}

// Nothing is over any threshold and there are no groups, sessions, orphans or devices.
TEST(InsightEngine, AQuietSampleHasNoFindings) {
  World w;
  EXPECT_TRUE(w.run().empty());
}

// Only the exec group produces findings. The system-kind group and the group named as own are
// skipped despite identical series. exec:/opt/new is skipped despite 9 GiB and CPU 900, because it
// has no minute series.
TEST(InsightEngine, PerGroupRulesRunInOrderAndSkipSystemOwnAndSeriesless) {
  World w;
  w.add_noisy_group("exec:/opt/a", GroupKind::cli);
  w.add_noisy_group("system", GroupKind::system);
  w.add_noisy_group("own", GroupKind::cli);
  w.own = "own";
  w.groups.push_back(make_group("exec:/opt/new", GroupKind::cli, "new", 9 * kGiBBytes, 900));
  // Two warnings freeing the same bytes, then two infos without action: rule order stands.
  EXPECT_EQ(w.ids(),
            (std::vector<std::string>{"sustained-cpu:exec:/opt/a", "memory-growth:exec:/opt/a",
                                      "disk-burst:exec:/opt/a", "network-burst:exec:/opt/a"}));
}

// A dev server that looks quiet is not idle while one of its processes holds a connection (a
// browser's network helper showing a page) or is the program itself; the probe is asked only
// about a server the rule would report.
TEST(InsightEngine, ADevServerInUseIsNeverIdle) {
  // connected is the set of pids the probe reports as holding a connection; own_pid is the pid
  // given to the probe as the program itself.
  struct Case {
    const char* what;
    std::set<std::int32_t> connected;
    std::int32_t own_pid;
    bool idle;
  };
  const Case cases[] = {
      {"nothing in use", {}, 4242, true},
      {"its helper holds a connection", {11}, 4242, false},
      {"the program is one of its processes", {}, 11, false},
      {"another group's process is connected", {20}, 4242, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Group server = make_group("dev-server:10:1", GroupKind::dev, "shop", 300 * kMiBBytes);
    server.tool = "dev-server";
    server.ageSecs = 9'000;
    w.groups = {server, make_group("exec:/opt/busy", GroupKind::cli, "busy", kMiBBytes)};
    // The server has 25 empty minute points and an age of 9'000 s, enough for the idle rule to
    // consider it once nothing is in use.
    for (int i = 0; i < 25; ++i) w.history.group_minutes[server.id].push_back(GroupMinutePoint{});
    w.pid_groups = {{10, server.id}, {11, server.id}, {20, "exec:/opt/busy"}};
    std::vector<std::int32_t> asked;
    // The probe records every pid it is asked about, so the test can check which processes were
    // queried.
    w.in_use = InUseProbe{[&](std::int32_t pid) {
                            asked.push_back(pid);
                            return c.connected.contains(pid);
                          },
                          c.own_pid};
    const std::vector<std::string> ids = w.ids();
    // Idle counts only when the idle-dev finding is the single one returned.
    EXPECT_EQ(ids.size() == 1 && ids[0] == "idle-dev:" + server.id, c.idle);
    // Pid 20 belongs to exec:/opt/busy, which the idle rule never reports, so the probe must not
    // be asked about it.
    for (std::int32_t pid : asked) EXPECT_NE(pid, 20) << "asked about a process of no candidate";
  }
}

// Severity decides first, then action bytes, and rule order breaks ties. Memory pressure frees 100
// MiB + 900 MiB, so it leads the criticals ahead of low-disk (0 bytes) and hot (no action). Among
// the warnings, the session (900 MiB) comes before the orphans (100 MiB), which come before the
// battery (no action).
TEST(InsightEngine, SortsBySeverityThenActionBytesKeepingRuleOrder) {
  World w;
  w.system.disk.total = 100 * kGiBBytes;
  w.system.disk.free = 1 * kGiBBytes;                   // low-disk: critical, 0 bytes
  w.system.thermal = ThermalState::critical;            // hot: critical, no action
  w.system.memory.pressure = MemoryPressure::critical;  // critical, frees the orphans
  w.orphans = {orphan(7, 100 * kMiBBytes)};             // warning, 100 MiB
  Session s;
  s.id = "codex:1:2";
  s.tool = SessionTool::codex;
  s.state = SessionState::abandoned;
  s.pid = 1;
  s.memoryBytes = 900 * kMiBBytes;  // warning, 900 MiB
  w.sessions = {s};
  BluetoothDevice mouse;
  mouse.name = "Mouse";
  mouse.connected = true;
  mouse.battery = 3;  // warning, no action
  w.bluetooth.devices = {mouse};
  EXPECT_EQ(w.ids(),
            (std::vector<std::string>{"memory-pressure", "low-disk", "hot", "session:codex:1:2",
                                      "orphans", "accessory-battery:Mouse"}));
  const auto got = w.run();
  ASSERT_TRUE(got[0].action);
  // 1000 MiB is the orphan's 100 MiB plus the abandoned session's 900 MiB.
  EXPECT_EQ(got[0].action->predictedBytes, 1000 * kMiBBytes);
}

// The snoozed orphans finding disappears, yet its 100 MiB still feeds the memory-pressure action.
TEST(InsightEngine, SnoozedFindingsGoButTheirBytesStillCount) {
  World w;
  w.system.memory.pressure = MemoryPressure::warning;
  w.orphans = {orphan(7, 100 * kMiBBytes)};
  w.config.snoozed["orphans"] = 1;  // presence is enough, even long expired
  const auto got = w.run();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, "memory-pressure");
  ASSERT_TRUE(got[0].action);
  EXPECT_EQ(got[0].action->kind, "clean-reclaimable");
  EXPECT_EQ(got[0].action->predictedBytes, 100 * kMiBBytes);
}

// 6 GiB of swap on 16 GiB is above a quarter (4 GiB), so the swap finding shows. Once pressure is
// raised, only memory-pressure remains.
TEST(InsightEngine, SwapOnlyWhenPressureIsNormal) {
  World w;
  w.system.memory.total = 16 * kGiBBytes;
  w.system.memory.swapUsed = 6 * kGiBBytes;
  EXPECT_EQ(w.ids(), std::vector<std::string>{"swap"});
  w.system.memory.pressure = MemoryPressure::warning;
  EXPECT_EQ(w.ids(), std::vector<std::string>{"memory-pressure"});
}

// There are 70 recent points with pressure 0 to 69. Evidence keeps the last 60, so it runs from 10
// to 69.
TEST(InsightEngine, EveryFindingStartsAsSeenNowAndPressureCarriesTheRecentPoints) {
  World w;
  w.system.memory.pressure = MemoryPressure::warning;
  for (int i = 0; i < 70; ++i) {
    SysPoint p;
    p.pressure = static_cast<float>(i);
    w.history.recent.push_back(p);
  }
  const auto got = w.run();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].firstSeen, w.now);
  ASSERT_EQ(got[0].evidence.size(), 60u);
  EXPECT_EQ(got[0].evidence.front(), 10.0f);
  EXPECT_EQ(got[0].evidence.back(), 69.0f);
}

// hot keeps its stored 100, low-disk is stamped with now, and swap is dropped from the map because
// it is no longer listed.
TEST(FirstSeen, KeepsTheStoredTimeAndForgetsWhatIsGone) {
  std::unordered_map<std::string, std::uint64_t> seen{{"hot", 100}, {"swap", 200}};
  std::vector<Insight> list(2);
  list[0].id = "hot";
  list[1].id = "low-disk";
  apply_first_seen(list, seen, 5'000);
  EXPECT_EQ(list[0].firstSeen, 100u);
  EXPECT_EQ(list[1].firstSeen, 5'000u);
  EXPECT_EQ(seen,
            (std::unordered_map<std::string, std::uint64_t>{{"hot", 100}, {"low-disk", 5'000}}));

  // An empty list empties the map.
  std::vector<Insight> none;
  apply_first_seen(none, seen, 6'000);
  EXPECT_TRUE(seen.empty());
  // A finding that comes back after a gap starts again.
  apply_first_seen(list, seen, 7'000);
  EXPECT_EQ(list[0].firstSeen, 7'000u);
}

}  // namespace
}  // namespace brevolin

#include "engine/insights/duration_words.h"

namespace brevolin {
namespace {

// Below a minute the text shows seconds. Below an hour it shows whole minutes. At an hour or more,
// seconds drop and a zero minute count is left out (3'659 gives "1 h"). From a day up, minutes
// drop too: 172'799 is 1 day 23 h 59 min 59 s and reads "1 day 23 h".
TEST(DurationWords, Table) {
  struct Case {
    std::uint64_t s;
    const char* text;
  } cases[] = {{0, "0 s"},
               {59, "59 s"},
               {60, "1 min"},
               {3'599, "59 min"},
               {3'600, "1 h"},
               {3'659, "1 h"},
               {3'660, "1 h 1 min"},
               {5'400, "1 h 30 min"},
               {86'400, "1 day"},
               {90'000, "1 day 1 h"},
               {172'799, "1 day 23 h"},
               {172'800, "2 days"},
               {200'000, "2 days 7 h"}};
  for (const Case& c : cases) EXPECT_EQ(format_duration_words(c.s), c.text) << c.s;
}

}  // namespace
}  // namespace brevolin
