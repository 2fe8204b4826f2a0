// One group's recent CPU and memory trail, and the tail of every group's trail at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/history.h"

namespace brevolin {

// {"t":[…],"cpu":[…],"memory":[…]}; three empty lists for a group without a trail.
std::string build_group_series(const HistoryStore& store, std::string_view id);

// {"<group id>":[[cpu…],[memory…]], …}: the last max(2, min(n, 300)) values of every trail.
std::string sparks_json(const HistoryStore& store, std::uint64_t n);

}  // namespace brevolin
