// The page's looks into the machine's past: chart points for a range, per-app usage for a range,
// today's and this week's totals, and today's disk writes. Callers hold `inner` and pass the
// wall clock and the local midnight that starts today, so one answer is one consistent view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/history.h"

namespace brevolin {

// The points of a chart range ("5m", "1h", "24h", "7d", anything else: 30 days) in time order,
// each with the seconds it was sampled for, thinned to fewer than 1200. A range ends at now:
// points stored ahead of a clock set back are left out. The range's bytes are the
// sum of each point's rate times its seconds.
std::vector<SysPoint> select_history(const HistoryStore& store, std::string_view range,
                                     std::uint64_t now_ms);
// A list of 1200 points or more in runs of `step`, each run one point at the time of its first
// (positions 0, step, 2·step …) standing for all of them, and the newest point as it is.
std::vector<SysPoint> thin_points(std::vector<SysPoint> points);

// Per-group usage over a range ("today", "1h", "24h", "7d", anything else: all days, none
// starting after now), merged by group id and ordered by CPU seconds, largest first.
std::vector<Usage> select_usage(const HistoryStore& store, std::string_view range,
                                std::uint64_t now_ms, std::uint64_t day_start_ms);

struct Totals {
  double netInToday = 0;
  double netOutToday = 0;
  double netInWeek = 0;
  double netOutWeek = 0;
  double diskWrittenToday = 0;
  float cpuAvgToday = 0;
};

Totals compute_totals(const HistoryStore& store, std::uint64_t now_ms, std::uint64_t day_start_ms);

std::string history_json(const std::vector<SysPoint>& points);
std::string usage_json(const std::vector<Usage>& rows);
std::string totals_json(const Totals& totals);
// Bytes written to disk since `day_start_ms`: the figure counted for that day (the newest
// sample's day, or another this run has counted), else 0 (after midnight, or at a start on a
// later day, before a sample has rolled it over). `totals` and `written_today` both answer it.
double disk_written_today(const HistoryStore& store, std::uint64_t day_start_ms);
// A bare number: disk_written_today.
std::string written_today_json(const HistoryStore& store, std::uint64_t day_start_ms);

}  // namespace brevolin
