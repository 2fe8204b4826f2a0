// Per-process network rates, measured by the poller thread outside every sample.
#pragma once

#include <optional>

#include "model/net_rates.h"
#include "platform/roots.h"
#include "sampler/shared_holder.h"

namespace brevolin {

using NetRatesHolder = SharedHolderRef<NetRates>;

// Reads the per-process TCP byte totals of the machine once; none when the socket table
// cannot be read at all, in which case the counters are left as they were.
std::optional<NetRates> read_nettop_rates(NettopCounters& counters,
                                          const Roots& roots = Roots::system());

// The rate step: turns totals taken at `now` into rates against the previous totals, then
// makes the new totals the baseline.
NetRates advance_counters(NettopCounters& counters, ByteTotals totals, UptimeClock::time_point now);

}  // namespace brevolin
