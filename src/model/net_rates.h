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

// Which process holds each socket, kept between reads: a socket's inode names it for its whole
// life, so the descriptor tables of every process need walking only when a socket appears that
// no walk placed yet, or when a process that held one has ended.
struct SocketOwners {
  // inode → the lowest pid holding it; none for a socket no process we may look into holds
  std::unordered_map<std::uint64_t, std::optional<std::uint32_t>> by_inode;
  std::uint32_t reads_since_walk = 0;
};

struct NettopCounters {
  ByteTotals counters;  // pid → (bytes received, bytes sent) of the last successful read
  std::optional<UptimeClock::time_point> taken_at;
  SocketOwners owners;
};

}  // namespace brevolin
