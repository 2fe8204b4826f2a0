/*
 * Writes group trails from the history store as JSON: either one group's whole trail ordered by
 * sample time, or the recent cpu and memory tail of every group.
 */
#include "commands/group_series.h"

#include <algorithm>
#include <vector>

#include "util/json_writer.h"

namespace brevolin {
namespace {

template <typename T>
void write_tail(json::Writer& w, const std::deque<T>& values, std::size_t skip) {
  w.begin_array();
  for (std::size_t i = skip; i < values.size(); ++i) w.number(values[i]);
  w.end_array();
}

template <typename T>
void write_in_order(json::Writer& w, const std::deque<T>& values,
                    const std::vector<std::size_t>& order) {
  w.begin_array();
  for (const std::size_t i : order)
    if (i < values.size()) w.number(values[i]);
  w.end_array();
}

}  // namespace

std::string build_group_series(const HistoryStore& store, std::string_view id) {
  // A static empty trail gives an unknown id three empty arrays.
  static const GroupTrail kNone;
  auto it = store.group_trails.find(std::string(id));
  const GroupTrail& trail = it == store.group_trails.end() ? kNone : it->second;
  // In the order of their times: after the clock is set back, the samples taken since come
  // before the ones it recorded ahead of them, and the chart never runs back in time.
  std::vector<std::size_t> order(trail.t.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal times keep their recorded order; for example, times [10, 30, 20] give the order [0, 2,
  // 1].
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return trail.t[a] < trail.t[b]; });
  json::Writer w;
  w.begin_object();
  w.key("t");
  write_in_order(w, trail.t, order);
  w.key("cpu");
  write_in_order(w, trail.cpu, order);
  w.key("memory");
  write_in_order(w, trail.memory, order);
  w.end_object();
  return w.take();
}

std::string sparks_json(const HistoryStore& store, std::uint64_t n) {
  // A value of 1 keeps 2, and anything above kGroupTrailCap keeps the cap.
  const std::size_t keep =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(n, 2, kGroupTrailCap));
  json::Writer w;
  w.begin_object();
  for (const auto& [id, trail] : store.group_trails) {
    // The skip counts from the t list; for example, 300 times with a keep of 60 skip 240. The min
    // calls below bound it by shorter cpu or memory lists.
    const std::size_t skip = trail.t.size() > keep ? trail.t.size() - keep : 0;
    w.key(id);
    w.begin_array();
    write_tail(w, trail.cpu, std::min(skip, trail.cpu.size()));
    write_tail(w, trail.memory, std::min(skip, trail.memory.size()));
    w.end_array();
  }
  w.end_object();
  return w.take();
}

}  // namespace brevolin
