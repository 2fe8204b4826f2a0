// The kernel's CPU list syntax ("0-3,8,10-11"), used by /sys/devices/system/cpu/online and the
// hybrid core types' cpus files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevolin {

// How many processors the list names; none when it is malformed. An empty list is 0.
std::optional<std::uint64_t> parse_cpulist_count(std::string_view text);

}  // namespace brevolin
