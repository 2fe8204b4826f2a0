/*
 * Turns per-process TCP byte totals into per-second rates. read_nettop_rates sums the traffic of
 * each non-loopback socket under its owning pid, then advance_counters divides each pid's growth
 * by the time since the last read and keeps the new totals as the baseline.
 */
#include "sampler/net_rates.h"

#include <algorithm>
#include <unordered_set>

#include "platform/linux/tcp_traffic.h"

namespace brevolin {

NetRates advance_counters(NettopCounters& counters, ByteTotals totals, UptimeClock::time_point now) {
  NetRates out;
  if (counters.taken_at) {
    // dt is never below 0.5 s, and a clock reading earlier than the baseline also uses 0.5 s. For
    // example, received bytes rising from 1000 to 3000 over 2 s give 1000 B/s, and the same rise
    // over 0.2 s gives 4000 B/s.
    double dt = 0.5;
    if (now >= *counters.taken_at) {
      dt = std::chrono::duration<double>(now - *counters.taken_at).count();
      dt = std::max(dt, 0.5);
    }
    for (const auto& [pid, total] : totals) {
      auto prev = counters.counters.find(pid);
      // Pids with no previous total get no rate this round; on the first read no pid has one, so
      // only the baseline is set.
      if (prev == counters.counters.end()) continue;
      auto delta = [](std::uint64_t now_v, std::uint64_t then_v) {
        // A total that fell gives 0 instead of a wrapped unsigned difference.
        return now_v > then_v ? static_cast<double>(now_v - then_v) : 0.0;
      };
      out.rates[pid] = {delta(total.first, prev->second.first) / dt,
                        delta(total.second, prev->second.second) / dt};
    }
  }
  counters.counters = std::move(totals);
  counters.taken_at = now;
  out.taken_at = now;
  return out;
}

std::optional<NetRates> read_nettop_rates(NettopCounters& counters, const Roots& roots) {
  auto sockets = linux_platform::read_tcp_traffic();
  if (!sockets) return std::nullopt;
  auto now = UptimeClock::now();

  // Traffic to ourselves (dev servers talking to their browsers, agents to local tools) is not
  // the network; it would double-count on both ends.
  std::unordered_set<std::uint64_t> wanted;
  for (const auto& s : *sockets)
    if (!s.loopback_peer && (s.received || s.sent)) wanted.insert(s.inode);
  auto owners = linux_platform::socket_owners(roots.proc, wanted);

  ByteTotals totals;
  std::unordered_set<std::uint64_t> counted;
  for (const auto& s : *sockets) {
    // Each inode is counted once even when it appears in several rows, and sockets with no known
    // owner are skipped.
    if (!wanted.count(s.inode) || !counted.insert(s.inode).second) continue;
    auto owner = owners.find(s.inode);
    if (owner == owners.end()) continue;
    auto& t = totals[owner->second];
    t.first += s.received;
    t.second += s.sent;
  }
  return advance_counters(counters, std::move(totals), now);
}

}  // namespace brevolin
