#include "commands/history_queries.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "store/history_json.h"
#include "store/history_recording.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

constexpr std::uint64_t kMinuteMs = 60'000;
constexpr std::uint64_t kHourMs = 3'600'000;
constexpr std::uint64_t kDayMs = 86'400'000;
constexpr std::uint64_t kWeekMs = 7 * kDayMs;
constexpr std::uint64_t kMonthMs = 30 * kDayMs;
constexpr std::size_t kThinFrom = 1200;
constexpr std::size_t kThinTarget = 600;

std::uint64_t cut_before(std::uint64_t now_ms, std::uint64_t window_ms) {
  return window_ms > now_ms ? 0 : now_ms - window_ms;
}

std::optional<SysPoint> open_point(const std::optional<PointAccumulator>& acc) {
  if (!acc) return std::nullopt;
  return finish_point(*acc);
}

// A range runs from its cut up to now: after a clock set back, the points stored ahead of it are
// no part of the last five minutes or of the last hour.
struct Span {
  std::uint64_t cut;
  std::uint64_t now;
  bool holds(std::uint64_t t) const { return t >= cut && t <= now; }
};

SysPoint with_seconds(SysPoint p, double seconds) {
  p.seconds = seconds;
  return p;
}

// The short ranges: the minutes earlier runs left, then this run's samples. The samples reach
// back to this run's start unless the cap has dropped the oldest: then this run's minutes stand
// for the stretch before them, the one they begin in whole, and its samples are left out.
void short_range(const HistoryStore& store, Span span, std::vector<SysPoint>& out) {
  const std::size_t earlier = std::min(store.earlier_minutes, store.minutes.size());
  for (std::size_t i = 0; i < earlier; ++i) {
    const SysPoint& m = store.minutes[i];
    if (span.holds(m.t)) out.push_back(with_seconds(m, minute_point_seconds(m)));
  }
  std::uint64_t samples_from = 0;
  if (store.recent_trimmed && !store.recent.empty()) {
    const std::uint64_t oldest_kept = store.recent.front().t;
    for (std::size_t i = earlier; i < store.minutes.size(); ++i) {
      const SysPoint& m = store.minutes[i];
      if (!span.holds(m.t) || m.t > oldest_kept) continue;
      out.push_back(m);
      samples_from = std::max(samples_from, m.t + kMinuteMs);
    }
  }
  for (const SysPoint& p : store.recent)
    if (span.holds(p.t) && p.t >= samples_from) out.push_back(p);
}

// Points in the order of their times, whatever order they were recorded in (a clock set back
// closes a later minute before an earlier one); the points of one time, such as a minute two
// runs shared, become one.
void in_time_order(std::vector<SysPoint>& points) {
  const auto not_before = [](const SysPoint& a, const SysPoint& b) { return a.t >= b.t; };
  if (std::adjacent_find(points.begin(), points.end(), not_before) == points.end()) return;
  std::stable_sort(points.begin(), points.end(),
                   [](const SysPoint& a, const SysPoint& b) { return a.t < b.t; });
  std::vector<SysPoint> merged;
  merged.reserve(points.size());
  const std::span<const SysPoint> all(points);
  for (std::size_t i = 0; i < points.size();) {
    std::size_t j = i + 1;
    while (j < points.size() && points[j].t == points[i].t) ++j;
    merged.push_back(combine_points(all.subspan(i, j - i)));
    i = j;
  }
  points = std::move(merged);
}

}  // namespace

// Each kept point stands for the points it replaces, so the bytes of the range stay whole. The
// newest stays as it is: the page carries the line on from it with the samples after it.
std::vector<SysPoint> thin_points(std::vector<SysPoint> points) {
  if (points.size() < kThinFrom) return points;
  const std::size_t step = std::max<std::size_t>(1, points.size() / kThinTarget);
  const std::size_t newest = points.size() - 1;
  std::vector<SysPoint> kept;
  kept.reserve(newest / step + 2);
  const std::span<const SysPoint> all(points);
  for (std::size_t i = 0; i < newest; i += step)
    kept.push_back(combine_points(all.subspan(i, std::min(step, newest - i))));
  kept.push_back(std::move(points[newest]));
  return kept;
}

std::vector<SysPoint> select_history(const HistoryStore& store, std::string_view range,
                                     std::uint64_t now_ms) {
  std::vector<SysPoint> out;
  const auto span = [now_ms](std::uint64_t window) {
    return Span{cut_before(now_ms, window), now_ms};
  };
  if (range == "5m" || range == "1h") {
    short_range(store, span(range == "5m" ? 5 * kMinuteMs : kHourMs), out);
  } else if (range == "24h") {
    const Span day = span(kDayMs);
    for (const SysPoint& m : store.minutes)
      if (day.holds(m.t)) out.push_back(with_seconds(m, minute_point_seconds(m)));
    if (auto p = open_point(store.open_minute); p && p->t <= now_ms) out.push_back(std::move(*p));
  } else {
    const Span days = span(range == "7d" ? kWeekMs : kMonthMs);
    for (const SysPoint& h : store.hours)
      if (days.holds(h.t)) out.push_back(with_seconds(h, hour_point_seconds(store, h)));
    if (auto p = open_point(store.open_hour); p && p->t <= now_ms) out.push_back(std::move(*p));
  }
  in_time_order(out);
  return thin_points(std::move(out));
}

std::vector<Usage> select_usage(const HistoryStore& store, std::string_view range,
                                std::uint64_t now_ms, std::uint64_t day_start_ms) {
  const bool hourly = range == "1h" || range == "24h";
  const std::deque<UsageBucket>& buckets = hourly ? store.usage_hours : store.usage_days;
  auto taken = [&](std::uint64_t key) {
    if (range == "today") return key == day_start_ms;
    if (key > now_ms) return false;  // stored ahead of a clock set back
    if (range == "1h") return key + kHourMs > cut_before(now_ms, kHourMs);
    if (range == "24h") return key + kHourMs > cut_before(now_ms, kDayMs);
    if (range == "7d") return key + kDayMs > cut_before(now_ms, kWeekMs);
    return true;
  };

  std::vector<Usage> rows;
  std::unordered_map<std::string, std::size_t> row_of;
  for (const UsageBucket& bucket : buckets) {
    if (!taken(bucket.key)) continue;
    for (const auto& [id, entry] : bucket.groups) {
      auto [it, fresh] = row_of.try_emplace(id, rows.size());
      if (fresh) {
        Usage row;
        row.id = entry.id;
        row.name = entry.name;
        row.kind = entry.kind;
        row.iconPath = entry.iconPath;
        rows.push_back(std::move(row));
      }
      Usage& row = rows[it->second];
      row.cpuSecs += entry.cpuSecs;
      row.memByteSecs += entry.memByteSecs;
      row.peakMemory = std::max(row.peakMemory, entry.peakMemory);
      row.diskRead += entry.diskRead;
      row.diskWrite += entry.diskWrite;
      row.netIn += entry.netIn;
      row.netOut += entry.netOut;
      row.energyJ += entry.energyJ;
      row.seconds += entry.seconds;
      row.ioUnmeasuredSecs += entry.ioUnmeasuredSecs;
    }
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Usage& a, const Usage& b) { return a.cpuSecs > b.cpuSecs; });
  return rows;
}

// Every figure is bytes counted: a point's average rate times the seconds it was measured over,
// never the part of its period before Brevolin started or after it stopped, and an open period's
// sums are the bytes so far. So the week holds today's bytes because it holds the same samples.
Totals compute_totals(const HistoryStore& store, std::uint64_t now_ms, std::uint64_t day_start_ms) {
  Totals totals;
  double cpu_sum = 0;
  std::size_t cpu_count = 0;
  for (const SysPoint& p : store.minutes) {
    if (p.t < day_start_ms) continue;
    const double secs = minute_point_seconds(p);
    totals.netInToday += p.netIn * secs;
    totals.netOutToday += p.netOut * secs;
    cpu_sum += static_cast<double>(p.cpu);
    ++cpu_count;
  }
  if (auto q = open_point(store.open_minute); q && q->t >= day_start_ms) {
    totals.netInToday += store.open_minute->sums.netIn;
    totals.netOutToday += store.open_minute->sums.netOut;
    cpu_sum += static_cast<double>(q->cpu);
    ++cpu_count;
  }
  totals.cpuAvgToday =
      cpu_count == 0 ? 0.0f : static_cast<float>(cpu_sum / static_cast<double>(cpu_count));

  const std::uint64_t week_cut = cut_before(now_ms, kWeekMs);
  for (const SysPoint& p : store.hours) {
    if (p.t < week_cut) continue;
    const double secs = hour_point_seconds(store, p);
    totals.netInWeek += p.netIn * secs;
    totals.netOutWeek += p.netOut * secs;
  }
  if (auto p = open_point(store.open_hour); p && p->t >= week_cut) {
    totals.netInWeek += store.open_hour->sums.netIn;
    totals.netOutWeek += store.open_hour->sums.netOut;
  }
  totals.diskWrittenToday = disk_written_today(store, day_start_ms);
  return totals;
}

std::string history_json(const std::vector<SysPoint>& points) {
  json::Writer w;
  w.begin_array();
  for (const SysPoint& p : points) serialize_sys_point(w, p);
  w.end_array();
  return w.take();
}

std::string usage_json(const std::vector<Usage>& rows) {
  json::Writer w;
  w.begin_array();
  for (const Usage& u : rows) serialize_usage(w, u);
  w.end_array();
  return w.take();
}

std::string totals_json(const Totals& t) {
  json::Writer w;
  w.begin_object();
  w.field("netInToday", t.netInToday);
  w.field("netOutToday", t.netOutToday);
  w.field("netInWeek", t.netInWeek);
  w.field("netOutWeek", t.netOutWeek);
  w.field("diskWrittenToday", t.diskWrittenToday);
  w.field("cpuAvgToday", t.cpuAvgToday);
  w.end_object();
  return w.take();
}

double disk_written_today(const HistoryStore& store, std::uint64_t day_start_ms) {
  const auto& [day, bytes] = store.disk_written_day;
  if (day == day_start_ms) return bytes;
  const auto other = store.disk_written_other_days.find(day_start_ms);
  return other != store.disk_written_other_days.end() ? other->second : 0.0;
}

std::string written_today_json(const HistoryStore& store, std::uint64_t day_start_ms) {
  json::Writer w;
  w.number(disk_written_today(store, day_start_ms));
  return w.take();
}

}  // namespace brevolin
