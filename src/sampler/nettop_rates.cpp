/*
 * Computes per-process network rates by dividing each pid's byte growth since the last read by the
 * elapsed time, with at least 0.5 s, then stores the new totals as the baseline.
 */
#include "sampler/nettop_rates.h"

#include <algorithm>

#include "platform/tcp_traffic.h"

namespace brevolin {

NetRates advance_counters(NettopCounters& counters, ByteTotals totals,
                          UptimeClock::time_point now) {
  NetRates out;
  if (counters.taken_at) {
    double dt = 0.5;
    if (now >= *counters.taken_at) {
      dt = std::chrono::duration<double>(now - *counters.taken_at).count();
      dt = std::max(dt, 0.5);
    }
    for (const auto& [pid, total] : totals) {
      auto prev = counters.counters.find(pid);
      // A pid that is new this round gets no rate until the next read.
      if (prev == counters.counters.end()) continue;
      auto delta = [](std::uint64_t now_v, std::uint64_t then_v) {
        // A counter that fell gives 0 instead of a wrapped unsigned difference.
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
  // The reader resolves socket owners through counters.owners and supplies the timestamp, so rates
  // are based on the read time rather than the time of this call.
  auto totals = read_tcp_byte_totals(roots, counters.owners);
  if (!totals) return std::nullopt;
  return advance_counters(counters, std::move(totals->by_pid), totals->taken_at);
}

}  // namespace brevolin
