// Turns each sample into history: raw points, minute and hour points, today's disk writes,
// per-group usage buckets, trails and minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/frame.h"
#include "store/history.h"

namespace brevolin {

// `t`: the sample time (ms since the epoch); `secs`: the seconds since the sample before, which
// its rates were measured over. The bytes counted are its rates times `secs`, the whole of a long
// gap included; in the averages a sample weighs `secs` held within [0.1, 120].
void record_history(HistoryStore& store, std::uint64_t t, const SystemStats& system,
                    const std::vector<Group>& groups, double secs);

// The seconds the groups' rates were measured over, where that is not the whole of `secs`: their
// bytes are each rate times its own seconds.
struct GroupSeconds {
  double disk = 0;
  double net = 0;
};
void record_history(HistoryStore& store, std::uint64_t t, const SystemStats& system,
                    const std::vector<Group>& groups, double secs, GroupSeconds group_secs);

// Adds a point whose figures weigh `weight` and whose rates were measured over `seconds`.
void accumulate_point(PointAccumulator& acc, const SysPoint& point, double weight, double seconds);
// A point whose rates were measured over the seconds it weighs.
void accumulate_point(PointAccumulator& acc, const SysPoint& point, double dt);
// The duration-weighted point of an open minute or hour; none when it holds no weight. The
// accumulator is left as it is, so a copy of an open one can be shown as a partial point.
std::optional<SysPoint> finish_point(const PointAccumulator& acc);

// The seconds a stored minute or hour point was sampled for: its own `seconds`. A point from a
// file written before they were kept has none: a minute counts whole; an hour for the longest any
// group was seen in that hour's usage (every sample sees the OS's own processes), or whole when
// that is not kept either.
double minute_point_seconds(const SysPoint& minute);
double hour_point_seconds(const HistoryStore& store, const SysPoint& hour);

// One point standing for all of `points` (at least one, oldest first): the averages weighted by
// their seconds, the seconds summed, so its rate times its seconds is the bytes of them all. It
// takes the first point's t; points without seconds leave the first as it is.
SysPoint combine_points(std::span<const SysPoint> points);

// The minute and the hour being collected, as points for a save: a restart takes the hour up
// again, and keeps the part of the minute before it beside its own.
std::optional<SysPoint> open_minute_point(const HistoryStore& store);
std::optional<SysPoint> open_hour_point(const HistoryStore& store);

}  // namespace brevolin
