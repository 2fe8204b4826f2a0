// The processes that make up one group, largest first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "model/raw_process.h"

namespace brevolin {

// The last full sample's rows attributed to exactly `id`, each made a ProcessInfo by
// `make_row(row, read_ports)`; ports are read only for rows read from the kernel. Stable-sorted
// by memory, largest first.
std::vector<ProcessInfo> build_group_processes(
    const std::vector<RawProcess>& raw_processes,
    const std::unordered_map<std::int32_t, std::string>& process_groups, std::string_view id,
    const std::function<ProcessInfo(const RawProcess&, bool read_ports)>& make_row);

std::string group_processes_json(const std::vector<ProcessInfo>& rows);

}  // namespace brevolin
