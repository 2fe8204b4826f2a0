// The read commands run on the main thread while holding `inner`, so their cost is time the
// sampler and the windows wait: full stores, the page's usual ranges.
#include <benchmark/benchmark.h>

#include "commands/group_series.h"
#include "commands/history_queries.h"
#include "store/history_recording.h"

namespace brevolin {
namespace {

// kNow is 20,000 days plus 12 hours, so kNow − 12 × kHour falls exactly on a day boundary; the
// usage and totals calls pass that value.
constexpr std::uint64_t kMinute = 60'000, kHour = 3'600'000, kDay = 86'400'000;
constexpr std::uint64_t kNow = 20'000 * kDay + 12 * kHour;

SysPoint point(std::uint64_t t) {
  SysPoint p;
  p.t = t;
  p.cpu = 12.5f;
  p.netIn = 1000;
  p.topCpu = {{"Firefox", 40.0f}};
  return p;
}

HistoryStore full_store() {
  HistoryStore s;
  // Recent points run 2000 apart from one hour before kNow. Minutes start one day back, one
  // kMinute apart. Hours start 30 days back, one kHour apart.
  for (std::uint64_t i = 0; i < kRecentCap; ++i)
    s.recent.push_back(point(kNow - 3'600'000 + i * 2000));
  for (std::uint64_t i = 0; i < kMinutesCap; ++i)
    s.minutes.push_back(point(kNow - kDay + i * kMinute));
  for (std::uint64_t i = 0; i < kHoursCap; ++i)
    s.hours.push_back(point(kNow - 30 * kDay + i * kHour));
  // The open minute and open hour share one accumulator. It starts 30,000 before kNow and holds a
  // single point.
  PointAccumulator open;
  open.bucket_start = kNow - 30'000;
  accumulate_point(open, point(kNow), 2);
  s.open_minute = open;
  s.open_hour = open;
  // Day keys step back one kDay each from the day boundary. Because push_front inserts each older
  // bucket before the newer ones, the deque ends up oldest first and newest last.
  for (std::uint64_t d = 0; d < kUsageDaysCap; ++d) {
    UsageBucket b;
    b.key = kNow - 12 * kHour - d * kDay;
    for (int g = 0; g < 60; ++g) {
      Usage u;
      u.id = "exec:/usr/bin/tool" + std::to_string(g);
      u.name = "tool" + std::to_string(g);
      u.cpuSecs = g;
      b.groups[u.id] = u;
    }
    s.usage_days.push_front(b);
  }
  for (int g = 0; g < 60; ++g) {
    GroupTrail& t = s.group_trails["exec:/usr/bin/tool" + std::to_string(g)];
    // Each of the 60 trails is filled to kGroupTrailCap. Its times fall from kNow in steps of
    // 2000.
    for (std::uint64_t i = 0; i < kGroupTrailCap; ++i) {
      t.t.push_back(kNow - i * 2000);
      t.cpu.push_back(1.5f);
      t.memory.push_back(1u << 28);
    }
  }
  return s;
}

// Times selection and JSON writing together for each captured range: one hour, one day and 30
// days.
void BM_History(benchmark::State& state, const char* range) {
  const HistoryStore s = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(history_json(select_history(s, range, kNow)));
}
BENCHMARK_CAPTURE(BM_History, hour, "1h");
BENCHMARK_CAPTURE(BM_History, day, "24h");
BENCHMARK_CAPTURE(BM_History, month, "30d");

// The part done under `inner`: choosing and copying the points.
void BM_HistorySelect(benchmark::State& state, const char* range) {
  const HistoryStore s = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(select_history(s, range, kNow));
}
BENCHMARK_CAPTURE(BM_HistorySelect, day, "24h");

void BM_Usage30Days(benchmark::State& state) {
  const HistoryStore s = full_store();
  // The fourth argument is the day boundary, 12 hours before kNow.
  for (auto _ : state)
    benchmark::DoNotOptimize(usage_json(select_usage(s, "30d", kNow, kNow - 12 * kHour)));
}
BENCHMARK(BM_Usage30Days);

void BM_Totals(benchmark::State& state) {
  const HistoryStore s = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(compute_totals(s, kNow, kNow - 12 * kHour));
}
BENCHMARK(BM_Totals);

void BM_Sparks90(benchmark::State& state) {
  const HistoryStore s = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(sparks_json(s, 90));
}
BENCHMARK(BM_Sparks90);

}  // namespace
}  // namespace brevolin
