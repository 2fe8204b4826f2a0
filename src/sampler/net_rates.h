// Per-process network rates, measured by the poller thread outside every sample.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/roots.h"
#include "sampler/shared_holder.h"

namespace brevolin {

using UptimeClock = std::chrono::steady_clock;
using ByteTotals = std::unordered_map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>>;

struct NetRates {
  // pid → (bytes received per second, bytes sent per second)
  std::unordered_map<std::uint32_t, std::pair<double, double>> rates;
  std::optional<UptimeClock::time_point> taken_at;
};

struct NettopCounters {
  ByteTotals counters;  // pid → (bytes received, bytes sent) of the last successful read
  std::optional<UptimeClock::time_point> taken_at;
};

using NetRatesHolder = SharedHolderRef<NetRates>;

// Reads the per-process TCP byte totals of the machine once; none when the socket table
// cannot be read at all, in which case the counters are left as they were.
std::optional<NetRates> read_nettop_rates(NettopCounters& counters, const Roots& roots = Roots::system());

// The rate step: turns totals taken at `now` into rates against the previous totals, then
// makes the new totals the baseline.
NetRates advance_counters(NettopCounters& counters, ByteTotals totals, UptimeClock::time_point now);

}  // namespace brevolin
