// The machine's history: its records and the in-memory store behind history.json.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/frame.h"

namespace brevolin {

// Caps, enforced on insertion by dropping the oldest entries; never on load.
inline constexpr std::size_t kRecentCap = 1800;
inline constexpr std::size_t kMinutesCap = 1440;
inline constexpr std::size_t kHoursCap = 720;
inline constexpr std::size_t kUsageHoursCap = 48;
inline constexpr std::size_t kUsageDaysCap = 30;
inline constexpr std::size_t kGroupTrailCap = 300;
inline constexpr std::size_t kGroupMinutesCap = 180;

// One point of the machine's history: a raw sample, a closed minute or a closed hour. Member
// names are the JSON keys, in file order.
struct SysPoint {
  std::uint64_t t = 0;
  float cpu = 0;
  float cpuUser = 0;
  float cpuSystem = 0;
  float cpuMax = 0;
  std::uint64_t memUsed = 0;
  std::uint64_t memApp = 0;
  std::uint64_t memWired = 0;
  std::uint64_t memCompressed = 0;
  std::uint64_t memCached = 0;
  float pressure = 0;
  std::uint64_t swap = 0;
  double diskRead = 0;
  double diskWrite = 0;
  double netIn = 0;
  double netOut = 0;
  float gpu = 0;
  float watts = 0;
  float battery = 0;
  float cpuTemp = 0;
  float fan = 0;
  std::optional<std::pair<std::string, float>> topCpu;
  std::optional<std::pair<std::string, std::uint64_t>> topMem;
  std::optional<std::pair<std::string, double>> topDisk;
  std::optional<std::pair<std::string, double>> topNet;
  // The seconds its rates were measured over: a sample's duration, or the sum of them in a minute
  // or hour, which may be a part of its period. A rate times these is the bytes counted. 0 in a
  // point from a file written before they were kept.
  double seconds = 0;

  bool operator==(const SysPoint&) const = default;
};

// One group's totals within one hour or day bucket.
struct Usage {
  std::string id;
  std::string name;
  std::optional<GroupKind> kind;
  std::optional<std::string> iconPath;
  double cpuSecs = 0;
  double memByteSecs = 0;
  std::uint64_t peakMemory = 0;
  double diskRead = 0;
  double diskWrite = 0;
  double netIn = 0;
  double netOut = 0;
  double energyJ = 0;
  double seconds = 0;
  // Of `seconds`, those in which some of its processes' storage and network counters could not be
  // read: where they are all of them, its bytes were never measured and its 0 is no figure.
  // Absent from files written before it was kept (read as 0).
  double ioUnmeasuredSecs = 0;

  bool operator==(const Usage&) const = default;
};

// Key: the hour's start (from the epoch) or the local midnight, in ms. Ordered map only so the
// file comes out the same for the same store; the order means nothing.
struct UsageBucket {
  std::uint64_t key = 0;
  std::map<std::string, Usage> groups;

  bool operator==(const UsageBucket&) const = default;
};

// The minute or hour being collected. `sums` holds duration-weighted sums in the point's
// own field widths; its t, cpuMax and top pairs are unused. The rates are weighted by the seconds
// they were measured over (`seconds`), so their sums are the bytes counted; every other figure by
// `weight`, the same seconds with a long gap held to what one sample may stand for.
struct PointAccumulator {
  SysPoint sums;
  std::optional<std::pair<std::string, float>> top_cpu;
  std::optional<std::pair<std::string, std::uint64_t>> top_mem;
  std::optional<std::pair<std::string, double>> top_disk;
  std::optional<std::pair<std::string, double>> top_net;
  std::uint64_t bucket_start = 0;
  double weight = 0;
  double seconds = 0;
  float peak_cpu = 0;
};

// The last samples of one group, three parallel lists of equal length, oldest first.
struct GroupTrail {
  std::deque<std::uint64_t> t;
  std::deque<float> cpu;
  std::deque<std::uint64_t> memory;
};

struct GroupMinutePoint {
  std::uint64_t t = 0;
  std::uint64_t memory = 0;
  double disk_written = 0;
  double net_bytes = 0;
  double energy_j = 0;
  double seconds = 0;
  float cpu = 0;

  bool operator==(const GroupMinutePoint&) const = default;
};

struct GroupMinuteAccumulator {
  std::uint64_t minute_start = 0;
  std::uint64_t memory_sum = 0;
  double disk_written = 0;
  double net_bytes = 0;
  double energy_j = 0;
  double weight = 0;
  float cpu_sum = 0;
};

// What history.json holds.
struct Persisted {
  std::deque<SysPoint> minutes;
  std::deque<SysPoint> hours;
  std::deque<UsageBucket> usage_hours;
  std::deque<UsageBucket> usage_days;
  std::pair<std::uint64_t, double> disk_written_day{0, 0.0};

  bool operator==(const Persisted&) const = default;
};

// Lives in the sampler state, guarded by `inner`.
struct HistoryStore {
  // When the first sample not yet saved was taken, on the uptime clock: a wall clock set back
  // would hold the save off for as long as it was set back.
  std::optional<std::chrono::steady_clock::time_point> dirty;
  std::deque<SysPoint> recent;
  std::deque<SysPoint> minutes;
  std::deque<SysPoint> hours;
  std::optional<PointAccumulator> open_minute;
  std::optional<PointAccumulator> open_hour;
  // How many of the oldest `minutes` came from the file, that is from earlier runs: the samples
  // of this run's minutes are in `recent` as well, theirs are not.
  std::size_t earlier_minutes = 0;
  // Whether the cap has dropped samples of this run from `recent`.
  bool recent_trimmed = false;
  std::unordered_map<std::string, GroupTrail> group_trails;
  std::unordered_map<std::string, std::deque<GroupMinutePoint>> group_minutes;
  std::unordered_map<std::string, GroupMinuteAccumulator> group_open_minutes;
  std::deque<UsageBucket> usage_hours;
  std::deque<UsageBucket> usage_days;
  std::pair<std::uint64_t, double> disk_written_day{0, 0.0};
  // The bytes written on the other days this run has counted (local midnight → bytes): a clock
  // set back into yesterday and on again finds today's figure as it left it. Not saved.
  std::map<std::uint64_t, double> disk_written_other_days;
};

}  // namespace brevolin
