// Insight rules on the machine as a whole: memory, swap, storage and heat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/frame.h"

namespace brevolin {

// `pressure_history` is the memory pressure percent of the newest samples, oldest first;
// `reclaimable` the bytes the reclaimable insights found so far would free.
std::optional<Insight> memory_pressure_insight(const MemoryStats& memory,
                                               const std::vector<Group>& groups,
                                               std::vector<float> pressure_history,
                                               std::uint64_t reclaimable);
std::optional<Insight> swap_heavy_insight(const MemoryStats& memory);
// `os_name` is the OS's own name, as the system group is called.
std::optional<Insight> low_disk_insight(const DiskStats& disk, std::string_view os_name);
std::optional<Insight> hot_insight(ThermalState thermal, const std::vector<Group>& groups,
                                   const std::optional<std::string>& own_group_id,
                                   std::string_view os_name);

// The groups that are not the system, largest memory first (equal memory keeps list order).
std::vector<const Group*> memory_ranking(const std::vector<Group>& groups);

}  // namespace brevolin
