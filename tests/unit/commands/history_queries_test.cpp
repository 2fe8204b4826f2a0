#include "commands/history_queries.h"

#include <gtest/gtest.h>

#include <map>

#include "store/history_file.h"
#include "store/history_recording.h"
#include "support/temp_dir.h"
#include "util/json_writer.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

constexpr std::uint64_t kMin = 60'000;
constexpr std::uint64_t kHour = 3'600'000;
constexpr std::uint64_t kDay = 86'400'000;
// A whole day boundary well after the epoch, as local midnight would be in UTC.
constexpr std::uint64_t kMidnight = 20'000 * kDay;

SysPoint point(std::uint64_t t, float cpu = 0, double net_in = 0, double net_out = 0) {
  SysPoint p;
  p.t = t;
  p.cpu = cpu;
  p.netIn = net_in;
  p.netOut = net_out;
  return p;
}

PointAccumulator open_with(const SysPoint& p) {
  PointAccumulator acc;
  acc.bucket_start = p.t;
  accumulate_point(acc, p, 2.0);
  return acc;
}

std::vector<std::uint64_t> times(const std::vector<SysPoint>& points) {
  std::vector<std::uint64_t> out;
  for (const auto& p : points) out.push_back(p.t);
  return out;
}

TEST(HistoryQuery, RangesPickTheirSourceCutAndOpenPeriod) {
  const std::uint64_t now = kMidnight + 10 * kHour;
  HistoryStore s;
  s.recent = {point(now - 6 * kMin), point(now - 5 * kMin), point(now - 1000)};
  s.minutes = {point(now - 25 * kHour), point(now - 24 * kHour), point(now - 2 * kMin)};
  s.hours = {point(now - 31 * kDay), point(now - 8 * kDay), point(now - 2 * kDay)};
  s.open_minute = open_with(point(now - 30'000));
  s.open_hour = open_with(point(now - 10 * kMin));

  EXPECT_EQ(times(select_history(s, "5m", now)),
            (std::vector<std::uint64_t>{now - 5 * kMin, now - 1000}));
  EXPECT_EQ(times(select_history(s, "24h", now)),
            (std::vector<std::uint64_t>{now - 24 * kHour, now - 2 * kMin, now - 30'000}));
  EXPECT_EQ(times(select_history(s, "7d", now)),
            (std::vector<std::uint64_t>{now - 2 * kDay, now - 10 * kMin}));
  for (const char* range : {"30d", "", "bogus"})
    EXPECT_EQ(times(select_history(s, range, now)),
              (std::vector<std::uint64_t>{now - 8 * kDay, now - 2 * kDay, now - 10 * kMin}))
        << range;
}

TEST(HistoryQuery, ShortRangesTakeTheStoredMinutesBeforeTheFreshSamples) {
  const std::uint64_t now = kMidnight + 10 * kHour;
  HistoryStore s;
  s.minutes = {point(now - 2 * kHour), point(now - 50 * kMin), point(now - 10 * kMin),
               point(now - 4 * kMin), point(now - 3 * kMin)};
  s.earlier_minutes = s.minutes.size();
  // The fresh samples start inside the minute at now - 3 min, after the part an earlier run
  // stored of it.
  s.recent = {point(now - 3 * kMin + 5000), point(now - 3 * kMin + 7000), point(now - 1000)};
  const std::vector<std::uint64_t> fresh{now - 3 * kMin + 5000, now - 3 * kMin + 7000, now - 1000};
  auto with = [&](std::vector<std::uint64_t> stored) {
    stored.insert(stored.end(), fresh.begin(), fresh.end());
    return stored;
  };
  EXPECT_EQ(times(select_history(s, "1h", now)),
            with({now - 50 * kMin, now - 10 * kMin, now - 4 * kMin, now - 3 * kMin}));
  EXPECT_EQ(times(select_history(s, "5m", now)), with({now - 4 * kMin, now - 3 * kMin}));

  // However many fresh samples there are, the stored minutes before them stay.
  for (int i = 1; i <= 60; ++i) s.recent.push_back(point(now - 1000 + i));
  EXPECT_EQ(select_history(s, "1h", now).size(), 4u + 3u + 60u);

  // Once the fresh samples reach past the window's start, they alone fill it.
  HistoryStore full;
  full.minutes = {point(now - 50 * kMin)};
  full.recent = {point(now - 2 * kHour), point(now - 5000)};
  EXPECT_EQ(times(select_history(full, "1h", now)), (std::vector<std::uint64_t>{now - 5000}));
}

// A run killed after its last save and started again within the hour: every short range holds
// what the store kept of the hour and then the new samples, and the longer the range, the more
// of the bytes it holds.
TEST(HistoryQuery, ARestartWithinTheHourKeepsTheStoredPointsInEveryRange) {
  testing::TempDir dir;
  const std::uint64_t hour = kMidnight + 10 * kHour;
  SystemStats busy;
  busy.disk.writeBps = 1'000'000;
  busy.disk.readBps = 500'000;
  HistoryStore first;
  std::uint64_t t = hour + 5 * kMin;
  for (; t < hour + 40 * kMin; t += 2000) record_history(first, t, busy, {}, 2.0);
  save_history(first, dir.path);

  HistoryStore second = load_history(dir.path);
  std::uint64_t now = t + 30'000;
  for (int i = 0; i < 3; ++i, now += 2000) record_history(second, now, busy, {}, 2.0);
  auto bytes = [](const std::vector<SysPoint>& points, std::uint64_t period) {
    double sum = 0;
    for (const SysPoint& p : points) sum += p.diskRead * (p.t % period == 0 ? period / 1000 : 2);
    return sum;
  };
  const auto five = select_history(second, "5m", now);
  // The four stored minutes of the window (the last saved while open), then the new samples.
  EXPECT_EQ(five.size(), 4u + 3u);
  EXPECT_GE(bytes(five, kMin), 3 * 60 * 500'000.0);

  for (int i = 0; i < 40; ++i, now += 2000) record_history(second, now, busy, {}, 2.0);
  const auto last_hour = select_history(second, "1h", now);
  ASSERT_FALSE(last_hour.empty());
  EXPECT_EQ(last_hour.front().t, hour + 5 * kMin);
  EXPECT_GE(bytes(last_hour, kMin), 34 * 60 * 500'000.0);

  const auto week = select_history(second, "7d", now);
  ASSERT_EQ(week.size(), 1u);  // the hour, taken up again from the save
  EXPECT_EQ(week.front().t, hour);
  EXPECT_DOUBLE_EQ(week.front().diskRead, 500'000.0);
  EXPECT_EQ(times(select_history(second, "30d", now)), times(week));
}

TEST(HistoryQuery, ThinsLongListsToEveryStepthPoint) {
  const std::uint64_t now = kMidnight + 10 * kHour;
  HistoryStore s;
  for (std::uint64_t i = 0; i < 1440; ++i) s.minutes.push_back(point(now - kDay + i * kMin));
  s.open_minute = open_with(point(now));
  auto day = select_history(s, "24h", now);
  ASSERT_EQ(day.size(), 721u);
  EXPECT_EQ(day.front().t, now - kDay);
  EXPECT_EQ(day[1].t, now - kDay + 2 * kMin);
  EXPECT_EQ(day.back().t, now);  // position 1440 is a multiple of 2

  HistoryStore r;
  for (std::uint64_t i = 0; i < 1800; ++i) {
    r.recent.push_back(point(now - 3600'000 + i * 2000, 0, 1000.0 * static_cast<double>(i % 7)));
    r.recent.back().seconds = 2;
  }
  const auto hour = select_history(r, "1h", now);
  // 1799 points in runs of three, and the newest as it is, which the page carries the line on from.
  EXPECT_EQ(hour.size(), 601u);
  EXPECT_EQ(hour.back(), r.recent.back());
  // Each kept point stands for the three it replaced: the bytes of the range are all there.
  auto received = [](const auto& points) {
    double sum = 0;
    for (const SysPoint& p : points) sum += p.netIn * p.seconds;
    return sum;
  };
  EXPECT_DOUBLE_EQ(received(hour), received(r.recent));
  EXPECT_DOUBLE_EQ(hour[1].seconds, 6.0);

  std::vector<SysPoint> just_under(1199);
  EXPECT_EQ(thin_points(just_under).size(), 1199u);
  std::vector<SysPoint> at(1200);
  EXPECT_EQ(thin_points(at).size(), 601u);
}

TEST(HistoryQuery, CutIsZeroWhenTheWindowIsLongerThanNow) {
  HistoryStore s;
  s.hours = {point(0), point(1000)};
  EXPECT_EQ(select_history(s, "30d", 5000).size(), 2u);
}

Usage usage(std::string id, std::string name, double cpu, std::uint64_t peak, double seconds) {
  Usage u;
  u.id = std::move(id);
  u.name = std::move(name);
  u.cpuSecs = cpu;
  u.peakMemory = peak;
  u.seconds = seconds;
  u.netIn = 1;
  return u;
}

UsageBucket bucket(std::uint64_t key, std::vector<Usage> rows) {
  UsageBucket b;
  b.key = key;
  for (auto& u : rows) b.groups[u.id] = u;
  return b;
}

std::vector<std::string> ids(const std::vector<Usage>& rows) {
  std::vector<std::string> out;
  for (const auto& u : rows) out.push_back(u.id);
  return out;
}

TEST(UsageQuery, BucketsTakenByRange) {
  const std::uint64_t now = kMidnight + 10 * kHour + 20 * kMin;
  HistoryStore s;
  s.usage_hours = {bucket(kMidnight + 8 * kHour, {usage("h8", "x", 1, 0, 1)}),
                   bucket(kMidnight + 9 * kHour, {usage("h9", "x", 2, 0, 1)}),
                   bucket(kMidnight + 10 * kHour, {usage("h10", "x", 3, 0, 1)}),
                   bucket(kMidnight - 14 * kHour, {usage("old", "x", 4, 0, 1)}),
                   bucket(kMidnight - 15 * kHour, {usage("older", "x", 5, 0, 1)})};
  s.usage_days = {bucket(kMidnight - 8 * kDay, {usage("d-8", "x", 1, 0, 1)}),
                  bucket(kMidnight - 7 * kDay, {usage("d-7", "x", 2, 0, 1)}),
                  bucket(kMidnight, {usage("today", "x", 3, 0, 1)})};

  EXPECT_EQ(ids(select_usage(s, "1h", now, kMidnight)), (std::vector<std::string>{"h10", "h9"}));
  // 24 hours back from 10:20 reaches into the hour 10:00 of the day before, not 09:00.
  EXPECT_EQ(ids(select_usage(s, "24h", now, kMidnight)),
            (std::vector<std::string>{"old", "h10", "h9", "h8"}));
  EXPECT_EQ(ids(select_usage(s, "today", now, kMidnight)), (std::vector<std::string>{"today"}));
  EXPECT_EQ(ids(select_usage(s, "7d", now, kMidnight)), (std::vector<std::string>{"today", "d-7"}));
  EXPECT_EQ(ids(select_usage(s, "30d", now, kMidnight)),
            (std::vector<std::string>{"today", "d-7", "d-8"}));
  EXPECT_TRUE(select_usage(s, "today", now, kMidnight + kDay).empty());
}

TEST(UsageQuery, MergesByIdKeepingTheOldestNameAndIcon) {
  Usage older = usage("g", "Old name", 1, 1000, 60);
  older.ioUnmeasuredSecs = 60;
  older.iconPath = "/old.desktop";
  older.kind = GroupKind::app;
  Usage newer = usage("g", "New name", 2, 2000, 3600);
  newer.ioUnmeasuredSecs = 3600;
  newer.iconPath = "/new.desktop";
  newer.kind = GroupKind::cli;
  HistoryStore s;
  s.usage_days = {bucket(kMidnight - kDay, {older}),
                  bucket(kMidnight, {newer, usage("h", "other", 10, 5, 1)})};
  auto rows = select_usage(s, "30d", kMidnight + kHour, kMidnight);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "h");
  const Usage& g = rows[1];
  EXPECT_EQ(g.name, "Old name");
  EXPECT_EQ(g.iconPath, "/old.desktop");
  EXPECT_EQ(g.kind, GroupKind::app);
  EXPECT_EQ(g.peakMemory, 2000u);
  EXPECT_EQ(g.seconds, 3660);
  EXPECT_EQ(g.ioUnmeasuredSecs, 3660);  // unmeasured in every bucket: never measured
  EXPECT_EQ(rows[0].ioUnmeasuredSecs, 0);
  EXPECT_EQ(g.cpuSecs, 3);
  EXPECT_EQ(g.netIn, 2);
}

// With the clock set back two hours, the points stored since then lie ahead of now: no range
// takes them in, nor the usage of any range but the day's.
TEST(HistoryQuery, ARangeEndsAtNowWhenTheClockIsBehindTheStoredHistory) {
  const std::uint64_t now = kMidnight + 10 * kHour;
  HistoryStore s;
  s.minutes = {point(now - 3 * kMin), point(now + kHour), point(now + 2 * kHour - kMin)};
  s.earlier_minutes = 1;
  s.recent = {point(now + 2 * kHour - 3000), point(now + 2 * kHour - 1000), point(now - 4000),
              point(now - 2000), point(now)};
  s.hours = {point(now - kHour), point(now + kHour)};
  // Both open periods were opened after the clock went back; then ones opened before it.
  s.open_minute = open_with(point(now - 30'000));
  s.open_hour = open_with(point(now - 10 * kMin));
  EXPECT_EQ(times(select_history(s, "5m", now)),
            (std::vector<std::uint64_t>{now - 3 * kMin, now - 4000, now - 2000, now}));
  EXPECT_EQ(times(select_history(s, "1h", now)),
            (std::vector<std::uint64_t>{now - 3 * kMin, now - 4000, now - 2000, now}));
  EXPECT_EQ(times(select_history(s, "24h", now)),
            (std::vector<std::uint64_t>{now - 3 * kMin, now - 30'000}));
  for (const char* range : {"7d", "30d"})
    EXPECT_EQ(times(select_history(s, range, now)),
              (std::vector<std::uint64_t>{now - kHour, now - 10 * kMin}))
        << range;
  s.open_minute = open_with(point(now + 2 * kHour - kMin));
  s.open_hour = open_with(point(now + kHour));
  EXPECT_EQ(times(select_history(s, "24h", now)), (std::vector<std::uint64_t>{now - 3 * kMin}));
  EXPECT_EQ(times(select_history(s, "7d", now)), (std::vector<std::uint64_t>{now - kHour}));

  s.usage_hours = {bucket(now - kHour, {usage("before", "x", 1, 0, 1)}),
                   bucket(now, {usage("now", "x", 2, 0, 1)}),
                   bucket(now + kHour, {usage("ahead", "x", 3, 0, 1)})};
  s.usage_days = {bucket(kMidnight, {usage("today", "x", 1, 0, 1)}),
                  bucket(kMidnight + kDay, {usage("tomorrow", "x", 2, 0, 1)})};
  for (const char* range : {"1h", "24h"})
    EXPECT_EQ(ids(select_usage(s, range, now, kMidnight)),
              (std::vector<std::string>{"now", "before"}))
        << range;
  for (const char* range : {"today", "7d", "30d"})
    EXPECT_EQ(ids(select_usage(s, range, now, kMidnight)), (std::vector<std::string>{"today"}))
        << range;
}

// Samples every 2 s from `from` for `secs` seconds, receiving 1000 B/s and sending 10 B/s.
void run_for(HistoryStore& s, std::uint64_t from, std::uint64_t secs) {
  SystemStats sys;
  sys.network.inBps = 1000;
  sys.network.outBps = 10;
  for (std::uint64_t t = from + 2000; t <= from + secs * 1000; t += 2000)
    record_history(s, t, sys, {}, 2.0);
}

TEST(Totals, OpenPeriodsCountTheSecondsSampledWhateverTheClockSays) {
  HistoryStore s;
  s.open_minute = open_with(point(kMidnight + kHour, 42.5f, 1000, 10));
  accumulate_point(*s.open_minute, point(kMidnight + kHour, 0, 500, 0), 3.0);
  for (std::uint64_t now : {kMidnight + kHour + 15'000, kMidnight + kHour - 5000}) {
    Totals t = compute_totals(s, now, kMidnight);
    EXPECT_DOUBLE_EQ(t.netInToday, 1000 * 2.0 + 500 * 3.0) << now;
    EXPECT_DOUBLE_EQ(t.netOutToday, 10 * 2.0) << now;
    EXPECT_FLOAT_EQ(t.cpuAvgToday, 17.0f) << now;
  }
}

// Brevolin started 40 minutes into the hour (and again 3 minutes before the next one): neither
// range counts the minutes before it started, so on a young install the week is today.
TEST(Totals, AYoungInstallCountsOnlyWhatItSampled) {
  struct Case {
    const char* name;
    std::uint64_t start;
    std::uint64_t secs;
  };
  for (auto [name, start, secs] :
       {Case{"three minutes into an hour", kMidnight + 2 * kHour + 40 * kMin, 180},
        Case{"across an hour's end", kMidnight + 3 * kHour - 3 * kMin, 360}}) {
    HistoryStore s;
    run_for(s, start, secs);
    Totals t = compute_totals(s, start + secs * 1000, kMidnight);
    EXPECT_DOUBLE_EQ(t.netInToday, 1000.0 * static_cast<double>(secs)) << name;
    EXPECT_DOUBLE_EQ(t.netInWeek, t.netInToday) << name;
    EXPECT_DOUBLE_EQ(t.netOutWeek, t.netOutToday) << name;
  }
}

TEST(Totals, StoredHoursCountTheSecondsTheirUsageSaw) {
  const std::uint64_t now = kMidnight + 2 * kHour + 30 * kMin;
  HistoryStore s;
  s.minutes = {point(kMidnight - kMin, 90, 100), point(kMidnight, 10, 1, 2),
               point(kMidnight + kMin, 20, 3, 4)};
  s.hours = {point(now - 8 * kDay, 0, 1000), point(kMidnight - kHour, 0, 1, 1),
             point(kMidnight, 0, 2, 2)};
  Usage seen;
  seen.seconds = 600;
  s.usage_hours = {UsageBucket{kMidnight - kHour, {{"system", seen}}}};
  s.disk_written_day = {kMidnight, 1234.5};
  Totals t = compute_totals(s, now, kMidnight);
  // Minutes kept from an earlier run count whole; today's first two sum to (1 + 3) × 60.
  EXPECT_DOUBLE_EQ(t.netInToday, (1 + 3) * 60.0);
  EXPECT_DOUBLE_EQ(t.netOutToday, (2 + 4) * 60.0);
  EXPECT_FLOAT_EQ(t.cpuAvgToday, 15.0f);
  // The hour before midnight was seen for 600 s; midnight's hour has no usage and counts whole.
  EXPECT_DOUBLE_EQ(t.netInWeek, 1 * 600.0 + 2 * 3600.0);
  EXPECT_DOUBLE_EQ(t.netOutWeek, 1 * 600.0 + 2 * 3600.0);
  EXPECT_DOUBLE_EQ(t.diskWrittenToday, 1234.5);
  EXPECT_EQ(written_today_json(s, kMidnight), "1234.5");
}

TEST(Totals, BothCommandsAnswerTodaysWritesAndNeverAnEarlierDays) {
  struct Case {
    std::uint64_t stored_day;
    double stored, want;
  };
  for (auto [stored_day, stored, want] : {Case{kMidnight, 965e6, 965e6},
                                          // Past midnight, before a sample rolled the day over.
                                          Case{kMidnight - kDay, 1.9e9, 0.0}}) {
    HistoryStore s;
    s.disk_written_day = {stored_day, stored};
    const std::uint64_t now = kMidnight + 5 * kMin;
    EXPECT_EQ(compute_totals(s, now, kMidnight).diskWrittenToday, want) << stored_day;
    EXPECT_EQ(disk_written_today(s, kMidnight), want) << stored_day;
    json::Writer w;
    w.number(want);
    EXPECT_EQ(written_today_json(s, kMidnight), w.take()) << stored_day;
  }
}

// The wall clock steps to another day and back: set back a minute into yesterday and on across
// midnight again, or ahead into tomorrow and back. No day loses what it counted, today's figure
// never drops while it is today, and a restart finds it.
TEST(Totals, EachDayKeepsItsWritesWhenTheClockStepsBetweenDays) {
  const std::uint64_t today = local_midnight_ms(kMidnight + 12 * kHour);
  const std::uint64_t tomorrow = local_midnight_ms(today + 36 * kHour);
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;  // sampled every 2 s
  };
  const Case cases[] = {
      {"set back a minute into yesterday, then on across midnight",
       {{today, today + 10 * kMin}, {today - kMin, today + 5 * kMin}}},
      {"set ahead into tomorrow, then back",
       {{today + 10 * kHour, today + 10 * kHour + 10 * kMin},
        {tomorrow + 10 * kHour, tomorrow + 10 * kHour + 5 * kMin},
        {today + 10 * kHour + 15 * kMin, today + 10 * kHour + 20 * kMin}}},
  };
  SystemStats writing;
  writing.disk.writeBps = 1'000'000;
  for (const Case& c : cases) {
    HistoryStore s;
    std::map<std::uint64_t, double> want;
    for (const auto& [from, to] : c.stretches) {
      for (std::uint64_t t = from + 2000; t <= to; t += 2000) {
        record_history(s, t, writing, {}, 2.0);
        const std::uint64_t day = local_midnight_ms(t);
        want[day] += 2'000'000;
        ASSERT_EQ(disk_written_today(s, day), want[day]) << c.name << " at " << t;
      }
    }
    for (const auto& [day, bytes] : want) {
      EXPECT_EQ(disk_written_today(s, day), bytes) << c.name << ", the day at " << day;
      EXPECT_EQ(compute_totals(s, day + kHour, day).diskWrittenToday, bytes) << c.name;
    }
    testing::TempDir dir;
    save_history(s, dir.path);
    EXPECT_EQ(disk_written_today(load_history(dir.path), today), want[today])
        << c.name << ", restarted";
  }
}

TEST(Totals, EmptyStoreAnswersZeros) {
  HistoryStore s;
  EXPECT_EQ(
      totals_json(compute_totals(s, kMidnight, kMidnight)),
      R"({"netInToday":0.0,"netOutToday":0.0,"netInWeek":0.0,"netOutWeek":0.0,"diskWrittenToday":0.0,"cpuAvgToday":0.0})");
  EXPECT_EQ(written_today_json(s, kMidnight), "0.0");
  EXPECT_EQ(history_json(select_history(s, "1h", kMidnight)), "[]");
  EXPECT_EQ(usage_json(select_usage(s, "today", kMidnight, kMidnight)), "[]");
}

}  // namespace
}  // namespace brevolin
