// The per-group insight rules: each looks at one group and its minute series and may give one
// finding. The engine runs them in this order for every group that has a series.
#pragma once

#include <optional>

#include "engine/insights/series.h"
#include "model/frame.h"
#include "store/config_rules.h"

namespace brevolin {

std::optional<Insight> sustained_cpu_insight(const Group& group, const GroupSeries& series,
                                             const Config& config);
std::optional<Insight> memory_growth_insight(const Group& group, const GroupSeries& series,
                                             const Config& config);
std::optional<Insight> disk_burst_insight(const Group& group, const GroupSeries& series,
                                          const Config& config);
std::optional<Insight> network_burst_insight(const Group& group, const GroupSeries& series,
                                             const Config& config);
std::optional<Insight> idle_dev_server_insight(const Group& group, const GroupSeries& series,
                                               const Config& config);

}  // namespace brevolin
