#include "store/history_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "util/local_time.h"

namespace brevolin {
namespace {

SystemStats cpu_at(float total) {
  SystemStats s;
  s.cpu.total = total;
  return s;
}

Group group(std::string id, GroupKind kind, float cpu, std::uint64_t memory = 0, double read = 0,
            double write = 0) {
  Group g;
  g.id = id;
  g.name = id + " name";
  g.kind = kind;
  g.cpu = cpu;
  g.memory = memory;
  g.diskReadBps = read;
  g.diskWriteBps = write;
  return g;
}

// Runs with TZ set and restores it, so local-time tests don't depend on the machine.
struct ZoneScope {
  std::string old;
  bool had;
  explicit ZoneScope(const char* tz) {
    const char* o = std::getenv("TZ");
    had = o != nullptr;
    if (had) old = o;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

TEST(HistoryRecording, MinuteClosesOnlyWhenTheNextMinuteStarts) {
  ZoneScope utc("UTC");
  HistoryStore s;
  record_history(s, 59'000, cpu_at(10), {}, 1.0);
  EXPECT_TRUE(s.minutes.empty());
  record_history(s, 61'000, cpu_at(50), {}, 2.0);
  ASSERT_EQ(s.minutes.size(), 1u);
  EXPECT_EQ(s.minutes[0].t, 0u);
  EXPECT_EQ(s.minutes[0].cpu, 10.0f);
  EXPECT_EQ(s.open_minute->bucket_start, 60'000u);
  EXPECT_EQ(s.open_minute->weight, 2.0);
  EXPECT_EQ(s.recent.size(), 2u);

  // A clock set back closes the open minute; points go in closing order.
  record_history(s, 1'000, cpu_at(5), {}, 1.0);
  ASSERT_EQ(s.minutes.size(), 2u);
  EXPECT_EQ(s.minutes[1].t, 60'000u);
  EXPECT_EQ(s.open_minute->bucket_start, 0u);
}

TEST(HistoryRecording, WeightedMinuteWithPeakAndTopGroups) {
  ZoneScope utc("UTC");
  HistoryStore s;
  record_history(s, 120'000, cpu_at(10), {group("a", GroupKind::app, 50, 100, 0, 9)}, 1.0);
  record_history(s, 121'000, cpu_at(30), {group("b", GroupKind::app, 20, 50, 5, 0)}, 3.0);
  auto p = finish_point(*s.open_minute);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->t, 120'000u);
  EXPECT_EQ(p->cpu, 25.0f);
  EXPECT_EQ(p->cpuMax, 30.0f);
  EXPECT_EQ(p->topCpu,
            (std::pair<std::string, float>{"b name", 20.0f}));  // from the busiest sample
  EXPECT_EQ(p->topMem, (std::pair<std::string, std::uint64_t>{"a name", 100}));  // the largest seen
  EXPECT_EQ(p->topDisk, (std::pair<std::string, double>{"a name", 9.0}));
  // finish_point leaves the accumulator as it was.
  EXPECT_EQ(finish_point(*s.open_minute), p);
  PointAccumulator empty;
  EXPECT_FALSE(finish_point(empty));
}

TEST(HistoryRecording, TopGroupRules) {
  ZoneScope utc("UTC");
  HistoryStore s;
  record_history(s, 0, cpu_at(1),
                 {group("x", GroupKind::app, 5, 10), group("sys", GroupKind::system, 5, 10),
                  group("y", GroupKind::dev, 5, 10)},
                 1.0);
  // A tie goes to the later app; the OS's own group only when it uses more than every app.
  EXPECT_EQ(s.recent.back().topCpu->first, "y name");
  EXPECT_EQ(s.recent.back().topMem->first, "y name");
  record_history(s, 1000, cpu_at(100),
                 {group("x", GroupKind::app, 3.6f, 10), group("sys", GroupKind::system, 700, 5)},
                 1.0);
  EXPECT_EQ(s.recent.back().topCpu, (std::pair<std::string, float>{"sys name", 700.0f}));
  EXPECT_EQ(s.recent.back().topMem->first, "x name");
  record_history(s, 2000, cpu_at(1), {group("sys", GroupKind::system, 0, 0)}, 1.0);
  const SysPoint& p = s.recent.back();
  EXPECT_FALSE(p.topCpu || p.topMem || p.topDisk || p.topNet);
}

TEST(HistoryRecording, NoTopGroupForAFigureNobodyIsAboveZeroIn) {
  ZoneScope utc("UTC");
  HistoryStore s;
  // The first sample after a start: no process has a CPU or I/O reading yet, memory is known.
  record_history(s, 60'000, cpu_at(100),
                 {group("a", GroupKind::app, 0, 300), group("sleep", GroupKind::cli, 0, 10),
                  group("sys", GroupKind::system, 0, 900)},
                 1.0);
  const SysPoint& first = s.recent.back();
  EXPECT_FALSE(first.topCpu || first.topDisk || first.topNet);
  EXPECT_EQ(first.topMem, (std::pair<std::string, std::uint64_t>{"sys name", 900}));
  // A quieter sample later in the minute does not lend its group to the minute's peak.
  record_history(s, 62'000, cpu_at(20),
                 {group("a", GroupKind::app, 40, 300, 0, 7), group("sleep", GroupKind::cli, 0, 10)},
                 1.0);
  EXPECT_EQ(s.recent.back().topDisk, (std::pair<std::string, double>{"a name", 7.0}));
  auto minute = finish_point(*s.open_minute);
  ASSERT_TRUE(minute);
  EXPECT_EQ(minute->cpuMax, 100.0f);
  EXPECT_FALSE(minute->topCpu);
  EXPECT_EQ(minute->topDisk, (std::pair<std::string, double>{"a name", 7.0}));
}

// Another account's group, or the OS's, whose processes' counters could not be read: its disk and
// network sums stand for nothing, so no point names it, even when the part read is the largest.
TEST(HistoryRecording, NoTopGroupFromAnUnmeasuredFigure) {
  ZoneScope utc("UTC");
  struct Case {
    const char* name;
    std::uint64_t unmeasured;  // of the busy group's processes
    GroupKind kind;
    std::optional<std::string> top;
  };
  for (const Case& c : {Case{"measured app", 0, GroupKind::app, "busy name"},
                        Case{"another account's, partly read", 1, GroupKind::app, "quiet name"},
                        Case{"the OS's, unread", 3, GroupKind::system, "quiet name"}}) {
    Group busy = group("busy", c.kind, 1, 10, 500, 500);
    busy.netInBps = 900;
    busy.processCount = 3;
    busy.ioUnmeasured = c.unmeasured;
    Group quiet = group("quiet", GroupKind::app, 1, 10, 0, 4);
    quiet.netOutBps = 2;
    HistoryStore s;
    record_history(s, 0, cpu_at(1), {busy, quiet}, 1.0);
    const SysPoint& p = s.recent.back();
    ASSERT_TRUE(p.topDisk && p.topNet) << c.name;
    EXPECT_EQ(p.topDisk->first, c.top) << c.name;
    EXPECT_EQ(p.topNet->first, c.top) << c.name;
  }
  Group unread = group("other", GroupKind::app, 1, 10, 0, 0);
  unread.processCount = 2;
  unread.ioUnmeasured = 2;
  HistoryStore s;
  record_history(s, 0, cpu_at(1), {unread}, 1.0);
  EXPECT_FALSE(s.recent.back().topDisk || s.recent.back().topNet);
}

TEST(HistoryRecording, CapsDropTheOldest) {
  ZoneScope utc("UTC");
  HistoryStore s;
  for (std::uint64_t k = 0; k <= kMinutesCap + 1; ++k)
    record_history(s, k * 60'000, cpu_at(1), {}, 1.0);
  EXPECT_EQ(s.minutes.size(), kMinutesCap);
  EXPECT_EQ(s.minutes.front().t, 60'000u);
  EXPECT_EQ(s.recent.size(), kMinutesCap + 2);
  for (std::uint64_t k = 0; k < kRecentCap; ++k)
    record_history(s, 10'000'000'000 + k, cpu_at(1), {}, 0.1);
  EXPECT_EQ(s.recent.size(), kRecentCap);
  EXPECT_EQ(s.recent.back().t, 10'000'000'000u + kRecentCap - 1);

  HistoryStore g;
  std::vector<Group> one{group("a", GroupKind::app, 1)};
  for (std::uint64_t k = 0; k < 200; ++k) record_history(g, k * 60'000, cpu_at(1), one, 1.0);
  EXPECT_EQ(g.group_trails["a"].t.size(), 200u);
  EXPECT_EQ(g.group_minutes["a"].size(), 180u);
  for (std::uint64_t k = 200; k < 400; ++k) record_history(g, k * 60'000, cpu_at(1), one, 1.0);
  EXPECT_EQ(g.group_trails["a"].t.size(), kGroupTrailCap);
  EXPECT_EQ(g.group_trails["a"].cpu.size(), kGroupTrailCap);
  EXPECT_EQ(g.group_trails["a"].memory.size(), kGroupTrailCap);
  EXPECT_EQ(g.usage_hours.size(), 7u);
}

TEST(HistoryRecording, GroupMinutesAndPruning) {
  ZoneScope utc("UTC");
  HistoryStore s;
  std::vector<Group> a{group("a", GroupKind::app, 10, 1000, 0, 4)};
  record_history(s, 0, cpu_at(1), a, 1.0);
  record_history(s, 30'000, cpu_at(1), a, 3.0);
  record_history(s, 60'000, cpu_at(1), a, 1.0);
  ASSERT_EQ(s.group_minutes["a"].size(), 1u);
  GroupMinutePoint m = s.group_minutes["a"][0];
  EXPECT_EQ(m.t, 0u);
  EXPECT_EQ(m.memory, 1000u);
  EXPECT_EQ(m.disk_written, 16.0);
  EXPECT_EQ(m.seconds, 4.0);
  EXPECT_EQ(m.cpu, 10.0f);

  // Absent from a sample: the open minute is dropped, not closed; closed minutes stay 3 hours.
  record_history(s, 70'000, cpu_at(1), {}, 1.0);
  EXPECT_TRUE(s.group_trails.empty());
  EXPECT_TRUE(s.group_open_minutes.empty());
  EXPECT_EQ(s.group_minutes["a"].size(), 1u);
  record_history(s, 10'800'000, cpu_at(1), {}, 1.0);
  EXPECT_EQ(s.group_minutes.count("a"), 1u);
  record_history(s, 10'800'001, cpu_at(1), {}, 1.0);
  EXPECT_EQ(s.group_minutes.count("a"), 0u);
}

// A sample after the program stood still for 160 s was measured over all of them: its bytes
// count the whole gap, in the machine's figures, today's writes and each group's, while in the
// averages (load, memory, a group's seconds and CPU time) it weighs at most 120 s.
TEST(HistoryRecording, ALongGapCountsItsBytesWholeAndWeighsAtMost120s) {
  ZoneScope utc("UTC");
  HistoryStore s;
  SystemStats calm = cpu_at(10);
  calm.disk.writeBps = 1000;
  calm.network.inBps = 100;
  SystemStats busy = cpu_at(70);
  busy.disk.writeBps = 1'306'250;  // 209 MB over 160 s
  busy.network.inBps = 50;
  Group dd = group("dd", GroupKind::cli, 50, 100, 0, 0);
  record_history(s, 60'000, calm, {dd}, 2.0);
  dd.diskWriteBps = 1'306'250;
  dd.netInBps = 50;
  record_history(s, 62'000, busy, {dd}, 160.0);

  EXPECT_EQ(s.recent.back().seconds, 160.0);
  EXPECT_DOUBLE_EQ(s.disk_written_day.second, 1000 * 2.0 + 209'000'000);
  const PointAccumulator& minute = *s.open_minute;
  EXPECT_DOUBLE_EQ(minute.sums.diskWrite, 1000 * 2.0 + 209'000'000);
  EXPECT_DOUBLE_EQ(minute.sums.netIn, 100 * 2.0 + 50 * 160.0);
  EXPECT_EQ(minute.weight, 122.0);
  const auto point = finish_point(minute);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->seconds, 162.0);
  EXPECT_DOUBLE_EQ(point->diskWrite * point->seconds, 1000 * 2.0 + 209'000'000);
  EXPECT_FLOAT_EQ(point->cpu, (10.0f * 2 + 70.0f * 120) / 122);
  EXPECT_DOUBLE_EQ(finish_point(*s.open_hour)->diskWrite * 162.0, 1000 * 2.0 + 209'000'000);
  for (const auto* bucket : {&s.usage_hours.back(), &s.usage_days.back()}) {
    const Usage& u = bucket->groups.at("dd");
    EXPECT_DOUBLE_EQ(u.diskWrite, 209'000'000);
    EXPECT_DOUBLE_EQ(u.netIn, 50 * 160.0);
    EXPECT_DOUBLE_EQ(u.seconds, 122.0);
    EXPECT_DOUBLE_EQ(u.cpuSecs, 0.5 * 122);
  }
  record_history(s, 120'000, calm, {dd}, 2.0);
  const GroupMinutePoint& closed = s.group_minutes.at("dd").back();
  EXPECT_DOUBLE_EQ(closed.disk_written, 209'000'000);
  EXPECT_DOUBLE_EQ(closed.net_bytes, 50 * 160.0);
  EXPECT_EQ(closed.seconds, 122.0);
}

TEST(HistoryRecording, UsageKeepsFirstKindAndNewestName) {
  ZoneScope utc("UTC");
  HistoryStore s;
  Group g = group("a", GroupKind::app, 50, 100, 1, 2);
  g.iconPath = "/first.png";
  record_history(s, 0, cpu_at(1), {g}, 2.0);
  g.name = "renamed";
  g.kind = GroupKind::dev;
  g.iconPath = "/second.png";
  g.memory = 50;
  record_history(s, 1000, cpu_at(1), {g}, 2.0);
  ASSERT_EQ(s.usage_hours.size(), 1u);
  ASSERT_EQ(s.usage_days.size(), 1u);
  for (const auto* bucket : {&s.usage_hours.back(), &s.usage_days.back()}) {
    const Usage& u = bucket->groups.at("a");
    EXPECT_EQ(u.name, "renamed");
    EXPECT_EQ(u.kind, GroupKind::app);
    EXPECT_EQ(u.iconPath, "/first.png");
    EXPECT_EQ(u.cpuSecs, 2.0);
    EXPECT_EQ(u.memByteSecs, 300.0);
    EXPECT_EQ(u.peakMemory, 100u);
    EXPECT_EQ(u.diskWrite, 8.0);
    EXPECT_EQ(u.seconds, 4.0);
  }
}

// Whether a group's bytes were measured is kept with its usage, so it is known once the group
// has gone: seconds with some of its processes' counters unread, beside all its seconds.
TEST(HistoryRecording, UsageKeepsTheSecondsItsIoWentUnmeasured) {
  ZoneScope utc("UTC");
  HistoryStore s;
  Group theirs = group("user:1001:exec:/usr/bin/python3", GroupKind::cli, 5, 100, 0, 0);
  theirs.ioUnmeasured = 1;
  Group ours = group("exec:/usr/bin/python3", GroupKind::cli, 5, 100, 0, 4096);
  Group partly = group("exec:/usr/bin/make", GroupKind::cli, 5, 100, 0, 4096);
  record_history(s, 0, cpu_at(1), {theirs, ours, partly}, 2.0);
  partly.ioUnmeasured = 3;
  record_history(s, 1000, cpu_at(1), {theirs, ours, partly}, 1.5);
  for (const auto* bucket : {&s.usage_hours.back(), &s.usage_days.back()}) {
    EXPECT_EQ(bucket->groups.at(theirs.id).ioUnmeasuredSecs, 3.5);
    EXPECT_EQ(bucket->groups.at(theirs.id).seconds, 3.5);
    EXPECT_EQ(bucket->groups.at(ours.id).ioUnmeasuredSecs, 0.0);
    EXPECT_EQ(bucket->groups.at(partly.id).ioUnmeasuredSecs, 1.5);
  }
}

TEST(HistoryRecording, HourBucketsFromTheEpochDaysFromLocalMidnight) {
  ZoneScope india("Asia/Kolkata");  // UTC+5:30
  HistoryStore s;
  const std::uint64_t t = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC = 2023-11-15 03:43:20 IST
  SystemStats sys = cpu_at(1);
  sys.disk.writeBps = 10;
  record_history(s, t, sys, {}, 2.0);
  EXPECT_EQ(s.usage_hours.back().key, t - t % 3'600'000);
  EXPECT_EQ(s.usage_days.back().key, 1'699'986'600'000u);  // 2023-11-15 00:00 IST
  EXPECT_EQ(s.disk_written_day, (std::pair<std::uint64_t, double>{1'699'986'600'000u, 20.0}));
}

TEST(LocalMidnight, OneKeyForADaylightSavingDay) {
  ZoneScope berlin("Europe/Berlin");
  // 2023-03-26: clocks go from 02:00 to 03:00. Midnight is 2023-03-25T23:00:00Z.
  const std::uint64_t midnight = 1'679'785'200'000;
  EXPECT_EQ(local_midnight_ms(midnight), midnight);
  EXPECT_EQ(local_midnight_ms(1'679'792'400'000), midnight);  // 03:00 CEST, after the change
  EXPECT_EQ(local_midnight_ms(1'679'867'999'000), midnight);  // 23:59:59 CEST, a 23-hour day
  EXPECT_EQ(local_midnight_ms(1'679'868'000'000), 1'679'868'000'000u);  // next midnight
  // The autumn change: 2023-10-29, 25 hours long.
  const std::uint64_t oct = 1'698'530'400'000;  // 2023-10-29 00:00 CEST
  EXPECT_EQ(local_midnight_ms(oct + 20 * 3'600'000), oct);
  ZoneScope havana("America/Havana");         // midnight itself is skipped on 2023-03-12
  const std::uint64_t t = 1'678'604'400'000;  // 2023-03-12 03:00 CDT
  EXPECT_LE(local_midnight_ms(t), t);
  EXPECT_GT(local_midnight_ms(t) + 86'400'000, t);
}

TEST(HistoryRecording, NonFiniteFiguresRecordAsZero) {
  ZoneScope utc("UTC");
  HistoryStore s;
  SystemStats sys = cpu_at(std::numeric_limits<float>::quiet_NaN());
  sys.disk.writeBps = std::numeric_limits<double>::infinity();
  record_history(s, 0, sys, {group("a", GroupKind::app, std::nanf(""), 1)}, 1.0);
  EXPECT_EQ(s.recent.back().cpu, 0.0f);
  EXPECT_EQ(s.recent.back().diskWrite, 0.0);
  EXPECT_EQ(s.disk_written_day.second, 0.0);
  EXPECT_EQ(s.usage_days.back().groups.at("a").cpuSecs, 0.0);
}

}  // namespace
}  // namespace brevolin
