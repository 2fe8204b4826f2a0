// Per-process network rates and the byte totals they are computed from.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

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

}  // namespace brevolin
