// The duplicate-mcp rule: several apps each starting their own copy of one MCP server.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "model/raw_process.h"

namespace brevolin {

// One insight per server name started separately by at least two apps, in the order in which
// the servers first appear in the table.
std::vector<Insight> duplicate_mcp_insights(
    const std::vector<RawProcess>& processes,
    const std::unordered_map<std::int32_t, std::string>& pid_groups,
    const std::vector<Group>& groups);

}  // namespace brevolin
