// The arithmetic the probes share, apart from where the counters come from.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/frame.h"
#include "platform/machine_probes.h"

namespace brevolin {

// Fills user, system, total and perCore from two readings of the per-core counters. A core
// missing from `previous` reports 0, as does everything on the first call. Counters that went
// backwards (iowait may on tickless kernels) count as no time rather than wrapping.
void cpu_load_between(const std::vector<CoreTicks>& previous, const std::vector<CoreTicks>& current,
                      CpuStats& out);

// Seconds from `then` to `now`, at least 0.001 (also when `now` lies before `then`).
double seconds_since(UptimeClock::time_point then, UptimeClock::time_point now);

// The range of a 32-bit counter, which wraps to 0 at its end.
inline constexpr std::uint64_t kCounter32Range = std::uint64_t{1} << 32;

// How far one device's counter grew between two readings of that device. A counter that went
// back grew nothing (a reset: the next reading counts from the new value), unless it is 32-bit
// and wrapped: it never stood at 2^32 or above (`wide` says whether it did) and went back from
// the top sixteenth of its range across the wrap, a step of at most 2^28.
std::uint64_t counter_growth(std::uint64_t now, std::uint64_t then, bool wide);

// A file system's size and free space as a user can have them, from its block counts: the
// blocks reserved for root are neither free nor used, so used and its share are df's Used and
// Use%. Blocks in units of `fragment` bytes; every product saturates.
struct DiskSpace {
  std::uint64_t total = 0, free = 0;
};
DiskSpace user_disk_space(std::uint64_t blocks, std::uint64_t blocks_free,
                          std::uint64_t blocks_available, std::uint64_t fragment);

}  // namespace brevolin
