// The user's settings record, its defaults and the rules that keep it within range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"

namespace brevolin {

Config default_config();

// Clamps every field into range, in a fixed order (later steps use earlier results), and drops
// snoozes that ended at or before the wall clock's current millisecond.
Config normalize_config(Config config);
Config normalize_config(Config config, std::uint64_t now_ms);

// Keeps, in list order, the first occurrence of each entry that is one of `allowed` (exact,
// case-sensitive).
void filter_id_list(std::vector<std::string>& list, const std::vector<std::string_view>& allowed);

const std::vector<std::string_view>& readout_ids();
const std::vector<std::string_view>& tile_ids();
const std::vector<std::string_view>& screen_ids();

}  // namespace brevolin
