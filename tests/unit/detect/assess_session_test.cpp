/*
 * Tests assess_session, which sets a session's state and verdict text in place from its idle time,
 * CPU use, live port connections and the stale and abandoned hours in Config. It also tests
 * collect_descendant_processes, which walks a fake process table down from one pid. The live
 * helper builds a running session idle for a given number of milliseconds before the fixed kNow,
 * with one process holding the given ports. The hours helper builds a Config from the two
 * thresholds.
 */
#include <gtest/gtest.h>

#include "detect/assess_session.h"
#include "detect/session_context.h"
#include "session_fixtures.h"

namespace brevolin {
namespace {

// A fixed clock in milliseconds, so every idle time is an exact offset from it.
constexpr std::uint64_t kNow = 1'740'830'400'000;

Session live(std::uint64_t idle_ms, float cpu = 0, std::vector<PortUse> ports = {}) {
  Session s;
  s.tool = SessionTool::claude_code;
  s.pid = 10;
  // startTime is in seconds and lies far before kNow, so lastActive alone decides the idle time.
  s.startTime = 1'000;
  s.lastActive = kNow - idle_ms;
  s.cpuPercent = cpu;
  ProcessInfo p;
  p.ports = std::move(ports);
  s.processes.push_back(p);
  return s;
}

Config hours(std::uint64_t stale, std::uint64_t abandoned) {
  Config c;
  c.staleHours = stale;
  c.abandonedHours = abandoned;
  return c;
}

TEST(AssessSession, StatesAndVerdicts) {
  struct Case {
    Session session;
    Config config;
    SessionState state;
    std::string verdict;
  };
  // A default session has no pid and no processes, which is judged as a leftover ghost.
  Session ghost;
  Session model;
  model.tool = SessionTool::ollama;
  model.lastActive = kNow;
  // With lastActive cleared, idle time is unknown. startedAt is 3723 s back, which prints as "1h
  // 2m" with the seconds dropped. CPU at 8.0% stays idle while 8.1% counts as working.
  Session no_log = live(0, 8.0f);
  no_log.lastActive.reset();
  no_log.startedAt = kNow - 3'723'000;
  Session busy_no_log = no_log;
  busy_no_log.cpuPercent = 8.1f;
  Session future = no_log;
  // A start in the future gives a running time clamped to "0s".
  future.startedAt = kNow + 5'000;
  Session started_late = live(3'600'000);
  started_late.startTime = kNow / 1000 - 60;  // a restart after the last line: idle from the start

  // Idle times of 179999 ms still print "2m" and count as working, while 180000 ms is idle. With
  // staleHours 0, 10m is still idle but 30m is stale. 90000000 ms is 25h, shown as "1d 1h", past
  // the 24h abandoned mark. Live connections keep a quiet session idle, and ports with zero
  // connections are not named. 20% CPU makes it working, but 15% does not.
  std::vector<Case> cases = {
      {ghost, Config{}, SessionState::ghost,
       "Recorded as running, but the process is gone. Leftover entry."},
      {model, Config{}, SessionState::working, "Active 0s ago. Leave it alone."},
      {no_log, Config{}, SessionState::idle,
       "Running for 1h 2m. No activity log for this tool, so idle time is unknown."},
      {busy_no_log, Config{}, SessionState::working,
       "Running for 1h 2m. No activity log for this tool, so idle time is unknown."},
      {future, Config{}, SessionState::idle,
       "Running for 0s. No activity log for this tool, so idle time is unknown."},
      {live(120'000), Config{}, SessionState::working, "Active 2m ago. Leave it alone."},
      {live(179'999), Config{}, SessionState::working, "Active 2m ago. Leave it alone."},
      {live(180'000), Config{}, SessionState::idle, "Idle 3m. Probably waiting on you."},
      {live(600'000), hours(0, 24), SessionState::idle, "Idle 10m. Probably waiting on you."},
      {live(1'800'000), hours(0, 24), SessionState::stale,
       "Untouched for 30m, still holding memory."},
      {live(90'000'000), hours(4, 24), SessionState::abandoned,
       "Untouched for 1d 1h. Almost certainly forgotten."},
      {live(1'800'000, 0, {{3000, 2}}), hours(0, 24), SessionState::idle,
       "Untouched for 30m, but :3000 still has 2 live connections — something is using it."},
      {live(1'800'000, 0, {{3000, 1}, {8080, 0}}), hours(0, 24), SessionState::idle,
       "Untouched for 30m, but :3000 still has 1 live connection — something is using it."},
      {live(1'800'000, 20.0f), hours(0, 24), SessionState::working,
       "Quiet for 30m but using 20% CPU — a tool call is probably still running."},
      {live(1'800'000, 15.0f), hours(0, 24), SessionState::stale,
       "Untouched for 30m, still holding memory."},
      {started_late, Config{}, SessionState::working, "Active 1m ago. Leave it alone."},
  };
  // The index is streamed into each failure so the failing case can be found.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    assess_session(cases[i].session, kNow, cases[i].config);
    EXPECT_EQ(cases[i].session.state, cases[i].state) << i;
    EXPECT_EQ(cases[i].session.verdict, cases[i].verdict) << i;
  }
}

TEST(AssessSession, PortsFirstEntryPerPort) {
  Session s = live(0);
  ProcessInfo second;
  second.ports = {{3000, 5}, {22, 0}};
  s.processes[0].ports = {{8080, 1}, {3000, 2}};
  s.processes.push_back(second);
  assess_session(s, kNow, Config{});
  // Ports from all processes are merged and sorted by port number. For a repeated port the first
  // process's count wins: 3000 keeps 2, not 5.
  EXPECT_EQ(s.ports, (std::vector<PortUse>{{22, 0}, {3000, 2}, {8080, 1}}));
}

TEST(Descendants, StopsExpandingBelowDepth24) {
  std::vector<RawProcess> rows;
  // The second argument links each row to the one before, making a chain of 31 rows with 30
  // descendants below pid 100.
  for (int i = 0; i <= 30; ++i)
    rows.push_back(testing::row(100 + i, i == 0 ? 1 : 99 + i, "p", "p", 1));
  auto ctx = testing::context("/", rows, kNow);
  // Only 25 of the 30 descendants are collected, because the walk stops expanding past its depth
  // limit.
  EXPECT_EQ(collect_descendant_processes(100, ctx).size(), 25u);
}

TEST(Descendants, ChildrenTogetherAndCyclesEnd) {
  auto ctx = testing::context("/",
                              {testing::row(10, 1, "a", "a", 1), testing::row(11, 10, "b", "b", 1),
                               testing::row(12, 10, "c", "c", 1), testing::row(13, 11, "d", "d", 1),
                               testing::row(14, 12, "e", "e", 1), testing::row(20, 21, "x", "x", 1),
                               testing::row(21, 20, "y", "y", 1)},
                              kNow);
  std::vector<std::int32_t> pids;
  for (const auto& r : collect_descendant_processes(10, ctx)) pids.push_back(r.pid);
  // Direct children 11 and 12 come first, then the grandchildren. Pids 20 and 21 are each other's
  // parent, and the walk still ends with two rows instead of looping.
  EXPECT_EQ(pids, (std::vector<std::int32_t>{11, 12, 14, 13}));
  EXPECT_EQ(collect_descendant_processes(20, ctx).size(), 2u);
}

}  // namespace
}  // namespace brevolin
