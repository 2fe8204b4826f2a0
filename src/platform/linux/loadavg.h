// /proc/loadavg: the 1-, 5- and 15-minute load averages (what getloadavg reads).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/roots.h"

namespace brevolin {

// Each average that cannot be read stays 0.
std::array<double, 3> parse_loadavg(std::string_view text);
std::array<double, 3> read_loadavg(const Roots& roots);

}  // namespace brevolin
