// The per-group minute series the insight rules read from the history store.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "model/frame.h"
#include "store/history.h"

namespace brevolin {

// The store's list of closed minutes of one group, oldest first.
using GroupSeries =
    std::remove_cvref_t<decltype(std::declval<const HistoryStore&>().group_minutes)>::mapped_type;

// The series stored under a group id, or null.
const GroupSeries* find_insight_series(const HistoryStore& history, const std::string& group_id);

// The group's average power in watts over its newest ten minute points; none with fewer.
std::optional<double> recent_series_rate(const HistoryStore& history, const Group& group);

}  // namespace brevolin
