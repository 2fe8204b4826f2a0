// /proc/uptime: seconds since boot on the boot-time clock, which a step of the wall clock does
// not move (boot time in /proc/stat's btime does move with it).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/roots.h"

namespace brevolin {

// Whole seconds of the first field; none when it is not a finite, non-negative number.
std::optional<std::uint64_t> parse_uptime(std::string_view text);

}  // namespace brevolin
