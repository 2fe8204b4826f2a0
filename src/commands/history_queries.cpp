#include "commands/history_queries.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

void copy_since(const std::deque<SysPoint>& source, std::uint64_t cut, std::vector<SysPoint>& out) {
  for (const SysPoint& p : source)
    if (p.t >= cut) out.push_back(p);
}

std::optional<SysPoint> open_point(const std::optional<PointAccumulator>& acc) {
  if (!acc) return std::nullopt;
  return finish_point(*acc);
}

double minute_seconds(const HistoryStore& store, std::uint64_t t) {
  auto it = store.minute_seconds.find(t);
  return it != store.minute_seconds.end() ? it->second : static_cast<double>(kMinuteMs / 1000);
}

}  // namespace

std::vector<SysPoint> thin_points(std::vector<SysPoint> points) {
  if (points.size() < kThinFrom) return points;
  const std::size_t step = std::max<std::size_t>(1, points.size() / kThinTarget);
  std::vector<SysPoint> kept;
  kept.reserve(points.size() / step + 1);
  for (std::size_t i = 0; i < points.size(); i += step) kept.push_back(std::move(points[i]));
  return kept;
}

std::vector<SysPoint> select_history(const HistoryStore& store, std::string_view range,
                                     std::uint64_t now_ms) {
  std::vector<SysPoint> out;
  if (range == "5m" || range == "1h") {
    const std::uint64_t cut = cut_before(now_ms, range == "5m" ? 5 * kMinuteMs : kHourMs);
    // The fresh samples reach back only to this run's start (or the queue's cap): the window
    // before them is the stored minutes that ended before the first of them, so a restart never
    // drops what was stored.
    const std::uint64_t fresh_from = store.recent.empty() ? UINT64_MAX : store.recent.front().t;
    for (const SysPoint& p : store.minutes)
      if (p.t >= cut && p.t + kMinuteMs <= fresh_from) out.push_back(p);
    copy_since(store.recent, cut, out);
  } else if (range == "24h") {
    copy_since(store.minutes, cut_before(now_ms, kDayMs), out);
    if (auto p = open_point(store.open_minute)) out.push_back(std::move(*p));
  } else {
    copy_since(store.hours, cut_before(now_ms, range == "7d" ? kWeekMs : kMonthMs), out);
    if (auto p = open_point(store.open_hour)) out.push_back(std::move(*p));
  }
  return thin_points(std::move(out));
}

std::vector<Usage> select_usage(const HistoryStore& store, std::string_view range,
                                std::uint64_t now_ms, std::uint64_t day_start_ms) {
  const bool hourly = range == "1h" || range == "24h";
  const std::deque<UsageBucket>& buckets = hourly ? store.usage_hours : store.usage_days;
  auto taken = [&](std::uint64_t key) {
    if (range == "today") return key == day_start_ms;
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

// Traffic counts only the seconds Brevolin sampled: a point's average rate times the time it
// was measured over, never the part of its period before Brevolin started or after it stopped.
Totals compute_totals(const HistoryStore& store, std::uint64_t now_ms, std::uint64_t day_start_ms) {
  Totals totals;
  double cpu_sum = 0;
  std::size_t cpu_count = 0;
  for (const SysPoint& p : store.minutes) {
    if (p.t < day_start_ms) continue;
    const double secs = minute_seconds(store, p.t);
    totals.netInToday += p.netIn * secs;
    totals.netOutToday += p.netOut * secs;
    cpu_sum += static_cast<double>(p.cpu);
    ++cpu_count;
  }
  // An open period's rate sums are already rate × seconds of each sample: the bytes so far.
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
    const double secs = sampled_hour_seconds(store, p.t);
    totals.netInWeek += p.netIn * secs;
    totals.netOutWeek += p.netOut * secs;
  }
  if (auto p = open_point(store.open_hour); p && p->t >= week_cut) {
    totals.netInWeek += store.open_hour->sums.netIn;
    totals.netOutWeek += store.open_hour->sums.netOut;
  }
  // Today lies within the last seven days; where the stored minutes and hours disagree (a minute
  // kept from an earlier run counts whole) the week holds at least today.
  totals.netInWeek = std::max(totals.netInWeek, totals.netInToday);
  totals.netOutWeek = std::max(totals.netOutWeek, totals.netOutToday);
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
  return day == day_start_ms ? bytes : 0.0;
}

std::string written_today_json(const HistoryStore& store, std::uint64_t day_start_ms) {
  json::Writer w;
  w.number(disk_written_today(store, day_start_ms));
  return w.take();
}

}  // namespace brevolin
