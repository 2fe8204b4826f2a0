// History costs the sampler pays: recording one sample (with `inner` held) and writing or
// reading a full history.json.
#include <benchmark/benchmark.h>

#include "store/history_json.h"
#include "store/history_recording.h"

namespace brevolin {
namespace {

// Every fifth group (k % 5 == 0) is a system group. cpu cycles through 0–36, and memory is (k + 1)
// million bytes, e.g. k = 4 gives 5,000,000.
std::vector<Group> groups(std::size_t n) {
  std::vector<Group> out;
  for (std::size_t k = 0; k < n; ++k) {
    Group g;
    g.id = "app:group-" + std::to_string(k);
    g.name = "Group " + std::to_string(k);
    g.kind = k % 5 == 0 ? GroupKind::system : GroupKind::app;
    g.cpu = static_cast<float>(k % 37);
    g.memory = 1'000'000 * (k + 1);
    g.diskWriteBps = static_cast<double>(k);
    out.push_back(std::move(g));
  }
  return out;
}

// The store lives across iterations, so each record lands on a store that already holds the
// earlier ones. t advances by 2000 per call. The Args run 20, 100 and 400 groups.
void BM_RecordHistory(benchmark::State& state) {
  HistoryStore store;
  auto list = groups(static_cast<std::size_t>(state.range(0)));
  SystemStats sys;
  sys.cpu.total = 12.5f;
  std::uint64_t t = 1'700'000'000'000;
  for (auto _ : state) {
    record_history(store, t, sys, list, 2.0);
    t += 2000;
  }
}
BENCHMARK(BM_RecordHistory)->Arg(20)->Arg(100)->Arg(400);

// A full file: every cap reached, 60 groups in each usage bucket.
Persisted full_history() {
  // Every list is filled to exactly its cap, so serialization and reading see the largest file.
  Persisted p;
  SysPoint point;
  point.cpu = 12.3f;
  point.memUsed = 8'000'000'000;
  point.diskRead = 12345.678;
  point.topCpu = {{"Safari", 45.6f}};
  point.topMem = {{"Safari", 2'000'000'000}};
  for (std::size_t k = 0; k < kMinutesCap; ++k) p.minutes.push_back(point);
  for (std::size_t k = 0; k < kHoursCap; ++k) p.hours.push_back(point);
  UsageBucket bucket;
  // One bucket holds 60 usages keyed by group id, and it is copied into every hour and day slot.
  for (const auto& g : groups(60)) {
    Usage u;
    u.id = g.id;
    u.name = g.name;
    u.kind = g.kind;
    u.cpuSecs = 123.456;
    u.memByteSecs = 1.5e12;
    u.peakMemory = g.memory;
    bucket.groups.emplace(g.id, u);
  }
  for (std::size_t k = 0; k < kUsageHoursCap; ++k) p.usage_hours.push_back(bucket);
  for (std::size_t k = 0; k < kUsageDaysCap; ++k) p.usage_days.push_back(bucket);
  return p;
}

// The history is built once; only serialize_persisted is timed.
void BM_SerializeFullHistory(benchmark::State& state) {
  Persisted p = full_history();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = serialize_persisted(p);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeFullHistory)->Unit(benchmark::kMillisecond);

void BM_ReadFullHistory(benchmark::State& state) {
  // The text is produced once, outside the loop, so each iteration times only the parse.
  const std::string text = serialize_persisted(full_history());
  for (auto _ : state) benchmark::DoNotOptimize(read_persisted_text(text));
}
BENCHMARK(BM_ReadFullHistory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevolin
