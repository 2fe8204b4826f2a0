// Durations with spaced units for insight texts.
#pragma once

#include <cstdint>
#include <string>

namespace brevolin {

// "45 s", "1 min", "1 h", "1 h 30 min", "1 day", "1 day 1 h", "2 days 7 h".
std::string format_duration_words(std::uint64_t secs);

}  // namespace brevolin
