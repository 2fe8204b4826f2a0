// Turns each sample into history: raw points, minute and hour points, today's disk writes,
// per-group usage buckets, trails and minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/frame.h"
#include "store/history.h"

namespace brevolin {

// `t`: the sample time (ms since the epoch); `dt`: the seconds the sample stands for.
void record_history(HistoryStore& store, std::uint64_t t, const SystemStats& system,
                    const std::vector<Group>& groups, double dt);

void accumulate_point(PointAccumulator& acc, const SysPoint& point, double dt);
// The duration-weighted point of an open minute or hour; none when it holds no weight. The
// accumulator is left as it is, so a copy of an open one can be shown as a partial point.
std::optional<SysPoint> finish_point(const PointAccumulator& acc);

// Seconds the hour starting at `hour_start` was sampled: as recorded when it closed in this run;
// for an hour kept from an earlier run, the longest any group was seen in that hour's usage
// (every sample sees the OS's own processes); the whole hour only when neither is known.
double sampled_hour_seconds(const HistoryStore& store, std::uint64_t hour_start);

// The hour being collected as a point, for a save: a restart within the hour takes it up again.
std::optional<SysPoint> open_hour_point(const HistoryStore& store);

}  // namespace brevolin
