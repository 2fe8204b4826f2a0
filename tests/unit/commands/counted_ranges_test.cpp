// Runs of the program over one history file, each recording into the store it loaded and ending
// with a quit (a save), a kill (what it recorded after its last save is lost) or not at all (it
// is the one asked). Every range, today's and the week's figures must be the bytes of the kept
// samples in their window: nothing held over a stretch no sample covered, nothing counted twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "commands/history_queries.h"
#include "store/history_file.h"
#include "store/history_recording.h"
#include "support/temp_dir.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

constexpr std::uint64_t kSec = 1000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kHour = 60 * kMin;
constexpr std::uint64_t kDay = 24 * kHour;
// The hour asked at: 11:00 in UTC, on a whole hour, so every window starts on a whole minute and
// hour and holds exactly the samples whose times lie in it.
constexpr std::uint64_t kNow = 20'000 * kDay + 11 * kHour;
constexpr std::uint64_t kT = kNow - kHour;

struct Sample {
  std::uint64_t t;
  double bps;  // written to disk and received; a quarter of it sent
};

// A sample every 2 s at from + 2 s … to, each standing for its 2 s.
std::vector<Sample> every_2s(std::uint64_t from, std::uint64_t to,
                             const std::function<double(std::uint64_t)>& bps) {
  std::vector<Sample> out;
  for (std::uint64_t t = from + 2 * kSec; t <= to; t += 2 * kSec) out.push_back({t, bps(t)});
  return out;
}
std::function<double(std::uint64_t)> steady(double bps) {
  return [bps](std::uint64_t) { return bps; };
}

enum class End { quit, killed, running };
struct Run {
  std::vector<Sample> samples;
  End end = End::quit;
  std::size_t saved_after = 0;  // killed: how many samples its last save held
};

struct Played {
  HistoryStore store;
  std::vector<Sample> counted;  // every sample whose bytes are still kept
};

Played play(const std::vector<Run>& runs) {
  testing::TempDir dir;
  Group os;
  os.id = "system";
  os.name = "Debian GNU/Linux";
  os.kind = GroupKind::system;
  Played out;
  for (const Run& run : runs) {
    HistoryStore store = load_history(dir.path);
    for (std::size_t k = 0; k < run.samples.size(); ++k) {
      SystemStats s;
      s.disk.writeBps = run.samples[k].bps;
      s.network.inBps = run.samples[k].bps;
      s.network.outBps = run.samples[k].bps / 4;
      record_history(store, run.samples[k].t, s, {os}, 2.0);
      if (run.end == End::killed && k + 1 == run.saved_after) save_history(store, dir.path);
    }
    const std::size_t kept = run.end == End::killed ? run.saved_after : run.samples.size();
    out.counted.insert(out.counted.end(), run.samples.begin(), run.samples.begin() + kept);
    if (run.end == End::quit) save_history(store, dir.path);
    if (run.end == End::running) out.store = std::move(store);
  }
  return out;
}

// The bytes of the kept samples from `from` up to `to`.
double truth(const Played& p, std::uint64_t from, std::uint64_t to = UINT64_MAX) {
  double sum = 0;
  for (const Sample& s : p.counted)
    if (s.t >= from && s.t <= to) sum += s.bps * 2;
  return sum;
}

double written(const std::vector<SysPoint>& points) {
  double sum = 0;
  for (const SysPoint& p : points) sum += p.diskWrite * p.seconds;
  return sum;
}

void expect_bytes(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, want * 1e-9 + 1e-6) << what;
}

struct Case {
  const char* name;
  std::vector<Run> runs;
};

// Older runs on other days and earlier today, one of them killed after its last save.
std::vector<Run> older_runs() {
  return {
      {every_2s(kT - 10 * kDay, kT - 10 * kDay + 5 * kMin, steady(30'000))},
      {every_2s(kT - 3 * kDay, kT - 3 * kDay + 5 * kMin, steady(20'000))},
      {every_2s(kT - 3 * kHour, kT - 3 * kHour + 10 * kMin, steady(50'000)), End::killed, 180},
  };
}

std::vector<Case> cases() {
  const auto burst = [](std::uint64_t from, std::uint64_t to) {
    return [from, to](std::uint64_t t) { return t >= from && t < to ? 5e6 : 1000.0; };
  };
  std::vector<Case> out;
  {
    // Quit at 10:40:30, not running for two and a half minutes, then 5 MB/s for a minute; the
    // minute and the hour are still open.
    Case c{"an earlier run, a gap, then writes", older_runs()};
    c.runs.push_back({every_2s(kT + 10 * kMin, kT + 40 * kMin + 30 * kSec, steady(100'000))});
    c.runs.push_back({every_2s(kT + 43 * kMin, kT + 59 * kMin + 50 * kSec,
                               burst(kT + 56 * kMin, kT + 57 * kMin)),
                      End::running});
    out.push_back(std::move(c));
  }
  {
    // Quit at 10:58:20 and started again at 10:58:40: the minute holds 22 s of the one and
    // 18 s of the other.
    Case c{"a restart within a minute", older_runs()};
    c.runs.push_back({every_2s(kT + 50 * kMin, kT + 58 * kMin + 20 * kSec, steady(100'000))});
    c.runs.push_back({every_2s(kT + 58 * kMin + 40 * kSec, kT + 59 * kMin + 58 * kSec,
                               burst(kT + 59 * kMin, kT + 59 * kMin + 40 * kSec)),
                      End::running});
    out.push_back(std::move(c));
  }
  {
    // Killed at 10:50, its last save at 10:45; started again at 10:52.
    Case c{"killed, then started again within the hour", older_runs()};
    c.runs.push_back(
        {every_2s(kT + 30 * kMin, kT + 50 * kMin, steady(200'000)), End::killed, 15 * 30});
    c.runs.push_back(
        {every_2s(kT + 52 * kMin, kT + 59 * kMin, burst(kT + 55 * kMin, kT + 56 * kMin)),
         End::running});
    out.push_back(std::move(c));
  }
  {
    // At 10:58 the clock goes back three minutes; the samples after it take the times of those
    // before.
    Case c{"a clock set back", older_runs()};
    Run run{every_2s(kT + 50 * kMin, kT + 58 * kMin, burst(kT + 56 * kMin, kT + 57 * kMin)),
            End::running};
    for (const Sample& s : every_2s(kT + 55 * kMin, kT + 59 * kMin + 58 * kSec, steady(300'000)))
      run.samples.push_back(s);
    c.runs.push_back(std::move(run));
    out.push_back(std::move(c));
  }
  {
    // Twenty minutes with the clock two hours ahead, to 12:50; then NTP sets it right: twenty
    // minutes to 11:00 follow, while the history holds the hour after it. Every range ends at
    // now; today's and the week's figures hold every byte counted today.
    Case c{"a clock set back two hours", older_runs()};
    Run run{every_2s(kNow + 90 * kMin, kNow + 110 * kMin, steady(2e6)), End::running};
    for (const Sample& s : every_2s(kNow - 20 * kMin, kNow, steady(300'000)))
      run.samples.push_back(s);
    c.runs.push_back(std::move(run));
    out.push_back(std::move(c));
  }
  {
    // Seventy minutes of samples to 11:00: those before 10:00:02 fell out of the samples kept in
    // memory, the first of the hour among them.
    Case c{"a run longer than the samples kept", older_runs()};
    c.runs.push_back(
        {every_2s(kT - 10 * kMin, kNow,
                  [](std::uint64_t t) { return 1000.0 * static_cast<double>(t / kSec % 7); }),
         End::running});
    out.push_back(std::move(c));
  }
  return out;
}

const std::pair<const char*, std::uint64_t> kRanges[] = {
    {"5m", 5 * kMin}, {"1h", kHour}, {"24h", kDay}, {"7d", 7 * kDay}, {"30d", 30 * kDay}};

TEST(CountedBytes, EveryRangeHoldsTheBytesCountedInIt) {
  for (const Case& c : cases()) {
    const Played p = play(c.runs);
    double shorter = 0;
    for (const auto& [range, window] : kRanges) {
      const auto points = select_history(p.store, range, kNow);
      const std::string what = std::string(c.name) + ", " + range;
      const double got = written(points);
      expect_bytes(got, truth(p, kNow - window, kNow), what);
      EXPECT_GE(got, shorter * (1 - 1e-12)) << what << ": less than the shorter range inside it";
      shorter = got;
    }
  }
}

TEST(CountedBytes, TotalsAreTheBytesCountedAndAnswersComeInTimeOrder) {
  for (const Case& c : cases()) {
    const Played p = play(c.runs);
    const std::uint64_t day = local_midnight_ms(kNow);
    const Totals t = compute_totals(p.store, kNow, day);
    expect_bytes(t.netInToday, truth(p, day), std::string(c.name) + ": received today");
    expect_bytes(t.netOutToday, truth(p, day) / 4, std::string(c.name) + ": sent today");
    expect_bytes(t.diskWrittenToday, truth(p, day), std::string(c.name) + ": written today");
    expect_bytes(t.netInWeek, truth(p, kNow - 7 * kDay), std::string(c.name) + ": this week");
    for (const auto& [range, window] : kRanges) {
      const auto points = select_history(p.store, range, kNow);
      EXPECT_TRUE(std::adjacent_find(points.begin(), points.end(),
                                     [](const SysPoint& a, const SysPoint& b) {
                                       return a.t >= b.t;
                                     }) == points.end())
          << c.name << ", " << range << ": not in time order";
    }
  }
}

// A clean quit keeps the minute it was in, with the seconds it covered, as the hour.
TEST(CountedBytes, AQuitSavesTheOpenMinuteAndHour) {
  testing::TempDir dir;
  HistoryStore store;
  SystemStats s;
  s.network.inBps = 1000;
  for (std::uint64_t t = kT + 5 * kMin + 2 * kSec; t <= kT + 5 * kMin + 36 * kSec; t += 2 * kSec)
    record_history(store, t, s, {}, 2.0);
  save_history(store, dir.path);
  const HistoryStore back = load_history(dir.path);
  ASSERT_EQ(back.minutes.size(), 1u);
  EXPECT_EQ(back.minutes.back().t, kT + 5 * kMin);
  EXPECT_DOUBLE_EQ(back.minutes.back().seconds, 36.0);
  ASSERT_EQ(back.hours.size(), 1u);
  EXPECT_DOUBLE_EQ(back.hours.back().seconds, 36.0);
}

}  // namespace
}  // namespace brevolin
