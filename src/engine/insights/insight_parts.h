// Pieces every insight rule shares: the GiB unit, the common skeleton of an insight, the
// group's quit action and the newest-k window of a minute series.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/frame.h"
#include "util/saturate.h"

namespace brevolin {

inline constexpr double kGiB = 1'073'741'824.0;

// An insight with its id, kind, severity and texts; evidence, group, icon and action are left
// for the rule, firstSeen for the engine.
Insight make_insight(std::string id, InsightKind kind, Severity severity, std::string title,
                     std::string detail, std::string advice);

// "Quit {name}" on the group's id, freeing the group's memory.
InsightAction quit_action(const Group& group);

// Index of the first of the newest k entries of a list of n (0 when n < k).
inline std::size_t tail_start(std::size_t n, std::size_t k) { return n > k ? n - k : 0; }

// The kinds whose actions free memory that nothing else needs: the reclaimable insights.
inline bool is_reclaimable_kind(InsightKind kind) {
  return kind == InsightKind::idle_dev_server || kind == InsightKind::abandoned_session ||
         kind == InsightKind::orphans;
}

// ":3000 :5173": each port as ":" plus its number, joined by single spaces.
std::string port_list_text(const std::vector<PortUse>& ports);

}  // namespace brevolin
