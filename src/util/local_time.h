// Wall-clock time and the local-midnight day key: one definition for every "today".
#pragma once

#include <cstdint>

namespace brevolin {

// Milliseconds since the Unix epoch, rounded down; 0 when the clock reads a time before it.
std::uint64_t wall_clock_ms();

// The local midnight that starts the day holding `t_ms`, in ms since the epoch. Computed from the
// calendar date (clock zeroed, daylight-saving left to mktime), so a day on which the clocks
// change keeps a single key.
std::uint64_t local_midnight_ms(std::uint64_t t_ms);

}  // namespace brevolin
