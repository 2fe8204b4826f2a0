/*
 * Looks up a group's minute series in the history store and averages its newest ten points into
 * watts.
 */
#include "engine/insights/series.h"

namespace brevolin {

const GroupSeries* find_insight_series(const HistoryStore& history, const std::string& group_id) {
  if (history.group_minutes.empty()) return nullptr;
  auto it = history.group_minutes.find(group_id);
  return it == history.group_minutes.end() ? nullptr : &it->second;
}

std::optional<double> recent_series_rate(const HistoryStore& history, const Group& group) {
  const GroupSeries* series = find_insight_series(history, group.id);
  if (series == nullptr || series->size() < 10) return std::nullopt;
  double joules = 0.0;
  // Ten minute points span 600 seconds, so total joules divided by 600 give watts: 2400 J in all
  // is 4 W.
  for (std::size_t i = series->size() - 10; i < series->size(); ++i)
    joules += (*series)[i].energy_j;
  return joules / 600.0;
}

}  // namespace brevolin
