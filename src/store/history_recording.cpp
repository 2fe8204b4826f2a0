#include "store/history_recording.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>

#include "model/using_the_most.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

constexpr std::uint64_t kMinuteMs = 60'000;
constexpr std::uint64_t kHourMs = 3'600'000;
constexpr std::uint64_t kGroupMinutesKeepMs = 10'800'000;
// What one sample may stand for in the averages: a sample after a long gap (the program stopped)
// is one reading, not the gap. Its rates were measured over the whole gap, so its bytes count
// the whole gap. The least keeps a sample from weighing nothing.
constexpr double kLeastWeight = 0.1;
constexpr double kMostWeight = 120.0;
// Other days' disk figures kept beside today's.
constexpr std::size_t kOtherDiskDays = 7;

// Non-finite figures would be written as null and poison every sum they enter.
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Saturating conversion of a non-negative product to whole bytes, rounded down.
std::uint64_t floor_u64(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// Every figure a minute or hour point averages over the seconds it was sampled, listed once: its
// accumulator holds their sums, weighted by seconds. The rates are weighted by the seconds they
// were measured over, so their sums are bytes; the others by the sample's weight.
constexpr std::tuple kAveragedFigures{
    &SysPoint::cpu,           &SysPoint::cpuUser,   &SysPoint::cpuSystem,
    &SysPoint::memUsed,       &SysPoint::memApp,    &SysPoint::memWired,
    &SysPoint::memCompressed, &SysPoint::memCached, &SysPoint::pressure,
    &SysPoint::swap,          &SysPoint::gpu,       &SysPoint::watts,
    &SysPoint::battery,       &SysPoint::cpuTemp,   &SysPoint::fan};
constexpr std::tuple kRates{&SysPoint::diskRead, &SysPoint::diskWrite, &SysPoint::netIn,
                            &SysPoint::netOut};

template <typename F>
void each_averaged_figure(F&& f) {
  std::apply([&](auto... member) { (f(member), ...); }, kAveragedFigures);
}

template <typename F>
void each_rate(F&& f) {
  std::apply([&](auto... member) { (f(member), ...); }, kRates);
}

// A figure times seconds, and a sum over seconds back to the figure, each at the figure's own
// width; whole bytes are rounded down.
float weighted(float v, double seconds) { return v * static_cast<float>(seconds); }
double weighted(double v, double seconds) { return v * seconds; }
std::uint64_t weighted(std::uint64_t v, double seconds) {
  return floor_u64(static_cast<double>(v) * seconds);
}
float averaged(float sum, double seconds) { return sum / static_cast<float>(seconds); }
double averaged(double sum, double seconds) { return sum / seconds; }
std::uint64_t averaged(std::uint64_t sum, double seconds) {
  return floor_u64(static_cast<double>(sum) / seconds);
}

template <typename T>
void push_capped(std::deque<T>& list, T value, std::size_t cap) {
  list.push_back(std::move(value));
  while (list.size() > cap) list.pop_front();
}

// The group using the most of a figure (model/using_the_most.h). Nobody is named for a figure no
// group is above zero in: on the first sample after a start no process has a CPU or I/O reading
// yet, and the last group at 0 did not use the most.
template <typename Key>
const Group* top_group(const std::vector<Group>& groups, Key key) {
  const Group* top =
      using_the_most(groups, [&](const Group& g) { return std::optional<double>(key(g)); });
  return top != nullptr && key(*top) > 0 ? top : nullptr;
}

SysPoint sample_point(std::uint64_t t, const SystemStats& s, const std::vector<Group>& groups) {
  SysPoint p;
  p.t = t;
  p.cpu = finite(s.cpu.total);
  p.cpuUser = finite(s.cpu.user);
  p.cpuSystem = finite(s.cpu.system);
  p.cpuMax = finite(s.cpu.total);
  p.memUsed = s.memory.used;
  p.memApp = s.memory.app;
  p.memWired = s.memory.wired;
  p.memCompressed = s.memory.compressed;
  p.memCached = s.memory.cached;
  p.swap = s.memory.swapUsed;
  p.pressure = finite(s.memory.pressurePct);
  p.diskRead = finite(s.disk.readBps);
  p.diskWrite = finite(s.disk.writeBps);
  p.netIn = finite(s.network.inBps);
  p.netOut = finite(s.network.outBps);
  p.gpu = s.gpu ? finite(s.gpu->utilization) : 0.0f;
  p.watts = s.power ? finite(s.power->watts) : 0.0f;
  p.battery = s.power ? finite(s.power->level) : 0.0f;
  p.cpuTemp = s.sensors && s.sensors->cpu ? finite(*s.sensors->cpu) : 0.0f;
  p.fan = s.sensors && !s.sensors->fans.empty() ? finite(s.sensors->fans.front().rpm) : 0.0f;

  if (auto g = top_group(groups, [](const Group& x) { return finite(x.cpu); }))
    p.topCpu = {{g->name, finite(g->cpu)}};
  if (auto g = top_group(groups, [](const Group& x) { return static_cast<double>(x.memory); }))
    p.topMem = {{g->name, floor_u64(static_cast<double>(g->memory))}};
  // A group with processes whose I/O counters could not be read has a sum, not a figure: it is
  // never named as the top, and never outweighs one that was measured.
  auto disk = [](const Group& x) {
    return x.ioUnmeasured > 0 ? 0.0 : finite(x.diskReadBps + x.diskWriteBps);
  };
  if (auto g = top_group(groups, disk)) p.topDisk = {{g->name, disk(*g)}};
  auto net = [](const Group& x) {
    return x.ioUnmeasured > 0 ? 0.0 : finite(x.netInBps + x.netOutBps);
  };
  if (auto g = top_group(groups, net)) p.topNet = {{g->name, net(*g)}};
  return p;
}

// Returns how many closed points the cap dropped.
std::size_t roll(std::optional<PointAccumulator>& open, std::deque<SysPoint>& closed,
                 std::size_t cap, std::uint64_t bucket, const SysPoint& point, double weight) {
  std::size_t dropped = 0;
  if (open && open->bucket_start != bucket) {
    if (auto done = finish_point(*open)) {
      closed.push_back(std::move(*done));
      for (; closed.size() > cap; ++dropped) closed.pop_front();
    }
    open.reset();
  }
  if (!open) {
    open.emplace();
    open->bucket_start = bucket;
  }
  accumulate_point(*open, point, weight, point.seconds);
  return dropped;
}

// An hour saved while it was being collected, collected on: its averages back into sums over
// the seconds it was sampled.
PointAccumulator resume_point(const SysPoint& p, double weight) {
  PointAccumulator acc;
  each_averaged_figure([&](auto m) { acc.sums.*m = weighted(p.*m, weight); });
  each_rate([&](auto m) { acc.sums.*m = weighted(p.*m, weight); });
  acc.top_cpu = p.topCpu;
  acc.top_mem = p.topMem;
  acc.top_disk = p.topDisk;
  acc.top_net = p.topNet;
  acc.bucket_start = p.t;
  acc.weight = weight;
  acc.seconds = weight;
  acc.peak_cpu = p.cpuMax;
  return acc;
}

// `dt` weighs the group's figures; its bytes count the seconds their rates were measured over.
void add_usage(UsageBucket& bucket, const Group& g, double dt, GroupSeconds secs) {
  auto [it, inserted] = bucket.groups.try_emplace(g.id);
  Usage& u = it->second;
  if (inserted) {
    u.id = g.id;
    u.kind = g.kind;
    u.iconPath = g.iconPath;
  }
  u.name = g.name;
  u.cpuSecs += dt * finite(g.cpu) / 100.0;
  u.memByteSecs += dt * static_cast<double>(g.memory);
  u.peakMemory = std::max(u.peakMemory, g.memory);
  u.diskRead += secs.disk * finite(g.diskReadBps);
  u.diskWrite += secs.disk * finite(g.diskWriteBps);
  u.netIn += secs.net * finite(g.netInBps);
  u.netOut += secs.net * finite(g.netOutBps);
  u.energyJ += dt * finite(g.energyW);
  u.seconds += dt;
  if (g.ioUnmeasured > 0) u.ioUnmeasuredSecs += dt;
}

// Today's disk figure is the day of the newest sample; a sample of another day puts it aside and
// takes up that day's, so a clock stepping between days loses neither.
void switch_disk_day(HistoryStore& store, std::uint64_t day) {
  auto& others = store.disk_written_other_days;
  const auto [was, bytes] = store.disk_written_day;
  if (was != 0 || bytes != 0) others[was] = bytes;
  double kept = 0;
  if (auto it = others.find(day); it != others.end()) {
    kept = it->second;
    others.erase(it);
  }
  store.disk_written_day = {day, kept};
  while (others.size() > kOtherDiskDays) others.erase(others.begin());
}

}  // namespace

void accumulate_point(PointAccumulator& acc, const SysPoint& p, double dt) {
  accumulate_point(acc, p, dt, dt);
}

void accumulate_point(PointAccumulator& acc, const SysPoint& p, double weight, double seconds) {
  each_averaged_figure([&](auto m) { acc.sums.*m += weighted(p.*m, weight); });
  each_rate([&](auto m) { acc.sums.*m += weighted(p.*m, seconds); });
  acc.weight += weight;
  acc.seconds += seconds;

  // The busiest sample's own top, none included: a quieter sample's group did not cause the peak.
  const float peak = std::max(p.cpu, p.cpuMax);
  if (peak >= acc.peak_cpu) {
    acc.peak_cpu = peak;
    acc.top_cpu = p.topCpu;
  }
  if (p.topMem && (!acc.top_mem || acc.top_mem->second < p.topMem->second)) acc.top_mem = p.topMem;
  if (p.topDisk && (!acc.top_disk || acc.top_disk->second < p.topDisk->second))
    acc.top_disk = p.topDisk;
  if (p.topNet && (!acc.top_net || acc.top_net->second < p.topNet->second)) acc.top_net = p.topNet;
}

std::optional<SysPoint> finish_point(const PointAccumulator& acc) {
  if (!(acc.weight > 0)) return std::nullopt;
  SysPoint p;
  p.t = acc.bucket_start;
  each_averaged_figure([&](auto m) { p.*m = averaged(acc.sums.*m, acc.weight); });
  if (acc.seconds > 0) each_rate([&](auto m) { p.*m = averaged(acc.sums.*m, acc.seconds); });
  p.cpuMax = acc.peak_cpu;
  p.seconds = acc.seconds;
  p.topCpu = acc.top_cpu;
  p.topMem = acc.top_mem;
  p.topDisk = acc.top_disk;
  p.topNet = acc.top_net;
  return p;
}

double minute_point_seconds(const SysPoint& minute) {
  return minute.seconds > 0 ? minute.seconds : static_cast<double>(kMinuteMs / 1000);
}

double hour_point_seconds(const HistoryStore& store, const SysPoint& hour) {
  constexpr double kWholeHour = static_cast<double>(kHourMs / 1000);
  if (hour.seconds > 0) return hour.seconds;
  for (const UsageBucket& bucket : store.usage_hours) {
    if (bucket.key != hour.t) continue;
    double seen = 0;
    for (const auto& [id, usage] : bucket.groups) seen = std::max(seen, usage.seconds);
    if (seen > 0) return std::min(seen, kWholeHour);
  }
  return kWholeHour;
}

SysPoint combine_points(std::span<const SysPoint> points) {
  PointAccumulator acc;
  acc.bucket_start = points.front().t;
  for (const SysPoint& p : points) accumulate_point(acc, p, finite(p.seconds));
  auto done = finish_point(acc);
  return done ? std::move(*done) : points.front();
}

std::optional<SysPoint> open_minute_point(const HistoryStore& store) {
  if (!store.open_minute) return std::nullopt;
  return finish_point(*store.open_minute);
}

std::optional<SysPoint> open_hour_point(const HistoryStore& store) {
  if (!store.open_hour) return std::nullopt;
  return finish_point(*store.open_hour);
}

void record_history(HistoryStore& store, std::uint64_t t, const SystemStats& system,
                    const std::vector<Group>& groups, double secs) {
  record_history(store, t, system, groups, secs, GroupSeconds{secs, secs});
}

void record_history(HistoryStore& store, std::uint64_t t, const SystemStats& system,
                    const std::vector<Group>& groups, double secs, GroupSeconds group_secs) {
  secs = std::max(finite(secs), 0.0);
  group_secs.disk = std::max(finite(group_secs.disk), 0.0);
  group_secs.net = std::max(finite(group_secs.net), 0.0);
  const double dt = std::clamp(secs, kLeastWeight, kMostWeight);

  SysPoint point = sample_point(t, system, groups);
  point.seconds = secs;
  if (store.recent.size() >= kRecentCap) store.recent_trimmed = true;
  push_capped(store.recent, point, kRecentCap);

  const std::uint64_t minute = t - t % kMinuteMs;
  const std::uint64_t hour = t - t % kHourMs;
  // The first sample of a run, in the hour the last save was made in: that save holds the hour
  // so far as its newest point, and the hour goes on from it rather than starting again. (A
  // minute saved so is kept as it is: the samples of this run's part are in `recent`, its part
  // is not, and the short ranges show both.)
  if (!store.open_hour && !store.hours.empty() && store.hours.back().t == hour) {
    store.open_hour =
        resume_point(store.hours.back(), hour_point_seconds(store, store.hours.back()));
    store.hours.pop_back();
  }
  const std::size_t dropped =
      roll(store.open_minute, store.minutes, kMinutesCap, minute, point, dt);
  store.earlier_minutes -= std::min(store.earlier_minutes, dropped);
  roll(store.open_hour, store.hours, kHoursCap, hour, point, dt);

  const std::uint64_t day = local_midnight_ms(t);
  if (store.disk_written_day.first != day) switch_disk_day(store, day);
  store.disk_written_day.second += secs * point.diskWrite;

  if (store.usage_hours.empty() || store.usage_hours.back().key != hour)
    push_capped(store.usage_hours, UsageBucket{hour, {}}, kUsageHoursCap);
  if (store.usage_days.empty() || store.usage_days.back().key != day)
    push_capped(store.usage_days, UsageBucket{day, {}}, kUsageDaysCap);

  const float dt32 = static_cast<float>(dt);
  for (const auto& g : groups) {
    GroupTrail& trail = store.group_trails[g.id];
    push_capped(trail.t, t, kGroupTrailCap);
    push_capped(trail.cpu, finite(g.cpu), kGroupTrailCap);
    push_capped(trail.memory, g.memory, kGroupTrailCap);

    auto [it, inserted] = store.group_open_minutes.try_emplace(g.id);
    GroupMinuteAccumulator& acc = it->second;
    if (inserted) acc.minute_start = minute;
    if (acc.minute_start != minute) {
      if (acc.weight > 0) {
        GroupMinutePoint done;
        done.t = acc.minute_start;
        done.memory = floor_u64(static_cast<double>(acc.memory_sum) / acc.weight);
        done.disk_written = acc.disk_written;
        done.net_bytes = acc.net_bytes;
        done.energy_j = acc.energy_j;
        done.seconds = acc.weight;
        done.cpu = static_cast<float>(static_cast<double>(acc.cpu_sum) / acc.weight);
        push_capped(store.group_minutes[g.id], done, kGroupMinutesCap);
      }
      acc = GroupMinuteAccumulator{};
      acc.minute_start = minute;
    }
    acc.cpu_sum += finite(g.cpu) * dt32;
    acc.memory_sum += floor_u64(dt * static_cast<double>(g.memory));
    acc.disk_written += group_secs.disk * finite(g.diskWriteBps);
    acc.net_bytes += group_secs.net * finite(g.netInBps + g.netOutBps);
    acc.energy_j += dt * finite(g.energyW);
    acc.weight += dt;

    add_usage(store.usage_hours.back(), g, dt, group_secs);
    add_usage(store.usage_days.back(), g, dt, group_secs);
  }

  std::unordered_set<std::string_view> present;
  for (const auto& g : groups) present.insert(g.id);
  std::erase_if(store.group_trails, [&](const auto& e) { return !present.contains(e.first); });
  std::erase_if(store.group_open_minutes,
                [&](const auto& e) { return !present.contains(e.first); });
  const std::uint64_t oldest = t > kGroupMinutesKeepMs ? t - kGroupMinutesKeepMs : 0;
  std::erase_if(store.group_minutes,
                [&](const auto& e) { return e.second.empty() || e.second.back().t < oldest; });
}

}  // namespace brevolin
