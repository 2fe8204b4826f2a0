/*
 * Per-group insight rules, each turning a group and its series into one finding or none: sustained
 * processor use, steady memory growth, bursts of disk writes or network traffic over the newest
 * ten points, and an idle dev server. Each rule checks its thresholds from the config first, then
 * writes the title, detail, advice and evidence values. Every finding is tied to the group's id,
 * and all but the idle rule also copy the icon. Some findings add a quit, restart or stop action
 * that carries the bytes it is predicted to free.
 */
#include "engine/insights/group_rules.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/insights/duration_words.h"
#include "engine/insights/insight_parts.h"
#include "util/fill.h"
#include "util/format.h"

namespace brevolin {
namespace {

void attach_group(Insight& in, const Group& group) {
  in.groupId = group.id;
  in.iconPath = group.iconPath;
}

// The sum of one field over the newest (at most) ten points, and the GiB evidence beside it.
template <typename Field>
double burst_window(const GroupSeries& series, Field field, std::vector<float>& evidence,
                    std::size_t& count) {
  const std::size_t from = tail_start(series.size(), 10);
  double sum = 0.0;
  for (std::size_t i = from; i < series.size(); ++i) {
    const double v = field(series[i]);
    sum += v;
    evidence.push_back(static_cast<float>(v / kGiB));
  }
  count = series.size() - from;
  return sum;
}

}  // namespace

std::optional<Insight> sustained_cpu_insight(const Group& group, const GroupSeries& series,
                                             const Config& config) {
  const std::uint32_t minutes = config.cpuHogMinutes;
  // A zero window has no average; settings normally keep it at one minute or more.
  if (minutes == 0 || group.kind == GroupKind::ai || series.size() < minutes) return std::nullopt;
  // The window is the newest `minutes` points; AI groups never get this finding, and a series
  // shorter than the window gives none.
  const std::size_t from = series.size() - minutes;
  float sum = 0.0f;
  std::vector<float> evidence;
  evidence.reserve(minutes);
  for (std::size_t i = from; i < series.size(); ++i) {
    sum += series[i].cpu;
    evidence.push_back(series[i].cpu);
  }
  const float average = sum / static_cast<float>(minutes);
  // Both the window's average and the present figure must qualify, the present one at half the
  // threshold: with 50 %, an 80 % average and 30 % now passes. The negated test also rejects a NaN
  // average.
  if (!(average >= config.cpuHogPercent && group.cpu >= config.cpuHogPercent * 0.5f)) {
    return std::nullopt;
  }
  // Percent of one core: 250 % is 2.5 cores, which takes the second advice, and from 200 % the
  // finding is a warning.
  const float cores = average / 100.0f;
  std::string advice =
      cores < 1.0f
          ? std::string(
                "If you are not using it, quitting it gives the time back to everything else.")
          : fill(
                "Quitting it frees about {} cores. If it is doing real work \u2014 a build, an "
                "export \u2014 let it finish.",
                {format_fixed(cores, 1)});
  Insight in = make_insight(
      "sustained-cpu:" + group.id, InsightKind::sustained_cpu,
      average >= 200.0f ? Severity::warning : Severity::info,
      fill("{} has been hogging the processor", {group.name}),
      fill("{}% of a core on average for {} minutes, {}% right now.",
           {format_fixed(average, 0), std::to_string(minutes), format_fixed(group.cpu, 0)}),
      std::move(advice));
  in.evidence = std::move(evidence);
  attach_group(in, group);
  if (group.canQuit) in.action = quit_action(group);
  return in;
}

std::optional<Insight> memory_growth_insight(const Group& group, const GroupSeries& series,
                                             const Config& config) {
  if (series.size() < 30) return std::nullopt;
  const std::size_t from = tail_start(series.size(), 60);
  const std::size_t m = series.size() - from;
  auto y = [&](std::size_t i) { return static_cast<double>(series[from + i].memory); };
  // The start is the mean of the first three points, so one low reading does not inflate the
  // growth; thirty points at least make these exist.
  const double start = (y(0) + y(1) + y(2)) / 3.0;
  const double last = y(m - 1);
  const double growth = last - start;
  // Growth must reach 40 % and memoryGrowthGb GiB: from 2 GiB to 3 GiB is 50 % and 1 GiB, enough
  // when the setting is 1.
  if (!(last >= 1.4 * start)) return std::nullopt;
  if (!(growth >= static_cast<double>(config.memoryGrowthGb) * kGiB)) return std::nullopt;

  // Pearson correlation of memory against point index; only a climb that follows the index
  // closely, with r of 0.85 or more, counts.
  const double mean_i = static_cast<double>(m - 1) * 0.5;
  double mean_y = 0.0;
  for (std::size_t i = 0; i < m; ++i) mean_y += y(i);
  mean_y /= static_cast<double>(m);
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double di = static_cast<double>(i) - mean_i;
    const double dy = y(i) - mean_y;
    sxy += di * dy;
    sxx += di * di;
    syy += dy * dy;
  }
  // Zero spread in memory or index leaves r undefined, so it is checked before dividing.
  if (sxx == 0.0 || syy == 0.0) return std::nullopt;
  const double r = sxy / std::sqrt(sxx * syy);
  if (!(r >= 0.85)) return std::nullopt;

  // Clamps the double growth into the byte count used in the text and in the restart action.
  const std::uint64_t grown = saturate_u64(growth);
  std::string advice;
  std::optional<InsightAction> action;
  // A quittable app is offered a restart predicted to free the growth; another quittable group is
  // offered a stop predicted to free all its memory.
  if (group.kind == GroupKind::app && group.canQuit) {
    advice =
        "Steady growth like this is usually a leak. Restarting it gives the memory back and "
        "reopens it.";
    action = InsightAction{"restart-group", fill("Restart {}", {group.name}), group.id, grown};
  } else {
    advice = "Steady growth like this is usually a leak. Stopping it gives the memory back.";
    if (group.canQuit) {
      action = InsightAction{"quit-group", fill("Stop {}", {group.name}), group.id, group.memory};
    }
  }
  // Warning from 3 GiB of growth, which is 3,221,225,472 bytes.
  Insight in = make_insight(
      "memory-growth:" + group.id, InsightKind::memory_growth,
      growth >= 3'221'225'472.0 ? Severity::warning : Severity::info,
      fill("{}'s memory keeps climbing", {group.name}),
      fill("Up {} in {} minutes, now {}.",
           {format_bytes(grown), std::to_string(m), format_bytes(series[from + m - 1].memory)}),
      std::move(advice));
  in.evidence.reserve(m);
  for (std::size_t i = 0; i < m; ++i) in.evidence.push_back(static_cast<float>(y(i) / kGiB));
  attach_group(in, group);
  in.action = std::move(action);
  return in;
}

std::optional<Insight> disk_burst_insight(const Group& group, const GroupSeries& series,
                                          const Config& config) {
  // At least three points, so a burst is summed over three to ten of them.
  if (series.size() < 3) return std::nullopt;
  std::vector<float> evidence;
  std::size_t k = 0;
  // The sum is in bytes, while the evidence holds each point in GiB.
  const double sum = burst_window(
      series, [](const auto& p) { return p.disk_written; }, evidence, k);
  if (!(sum >= static_cast<double>(config.diskBurstGb) * kGiB)) return std::nullopt;
  Insight in = make_insight(
      "disk-burst:" + group.id, InsightKind::disk_burst, Severity::info,
      fill("{} is flooding storage with writes", {group.name}),
      fill("{} written in the last {} minutes.",
           {format_bytes(saturate_u64(sum)), std::to_string(k)}),
      "Heavy writing slows everything else down and wears the SSD. Sync clients, caches and "
      "logs are the usual cause.");
  in.evidence = std::move(evidence);
  attach_group(in, group);
  return in;
}

std::optional<Insight> network_burst_insight(const Group& group, const GroupSeries& series,
                                             const Config& config) {
  if (series.size() < 3) return std::nullopt;
  std::vector<float> evidence;
  std::size_t k = 0;
  const double sum = burst_window(
      series, [](const auto& p) { return p.net_bytes; }, evidence, k);
  if (!(sum >= static_cast<double>(config.networkBurstGb) * kGiB)) return std::nullopt;
  Insight in = make_insight("network-burst:" + group.id, InsightKind::network_burst, Severity::info,
                            fill("{} is pulling a lot of data", {group.name}),
                            fill("{} sent and received in the last {} minutes.",
                                 {format_bytes(saturate_u64(sum)), std::to_string(k)}),
                            "Worth knowing on a metered or shared connection.");
  in.evidence = std::move(evidence);
  attach_group(in, group);
  return in;
}

std::optional<Insight> idle_dev_server_insight(const Group& group, const GroupSeries& series,
                                               const Config& config) {
  // Only dev groups tagged as dev servers are judged, and a connection on any listed port means
  // the server is in use.
  if (group.kind != GroupKind::dev || group.tool != "dev-server") return std::nullopt;
  std::uint64_t connections = 0;
  for (const PortUse& p : group.ports) connections += p.connections;
  if (connections != 0) return std::nullopt;
  // Hours beyond what fits in seconds can never be reached.
  const std::uint64_t hours = config.idleDevHours;
  // Guards the multiplication below, which would wrap past this limit.
  if (hours > std::numeric_limits<std::uint64_t>::max() / 3'600) return std::nullopt;
  // The server must have run for the configured hours and have at least twenty points; the quiet
  // window is the newest sixty at most.
  if (group.ageSecs < hours * 3'600 || series.size() < 20) return std::nullopt;
  const std::size_t from = tail_start(series.size(), 60);
  std::vector<float> evidence;
  evidence.reserve(series.size() - from);
  // Every point of the window must be below 2 %; one busier minute ends the rule with no finding.
  for (std::size_t i = from; i < series.size(); ++i) {
    // A NaN minute is not "below 2 %": it cannot show the server is quiet.
    if (!(series[i].cpu < 2.0f)) return std::nullopt;
    evidence.push_back(series[i].cpu);
  }
  const bool has_ports = !group.ports.empty();
  const std::string connected =
      has_ports ? fill(", nothing connected to {}", {port_list_text(group.ports)}) : std::string();
  Insight in = make_insight(
      "idle-dev:" + group.id, InsightKind::idle_dev_server, Severity::info,
      fill("The {} dev server has gone quiet", {group.name}),
      fill("Running for {}, quiet for the last {} minutes{}.",
           {format_duration_words(group.ageSecs), std::to_string(evidence.size()), connected}),
      fill("Stopping it frees {}{}.",
           {format_bytes(group.memory), has_ports ? " and the port" : ""}));
  in.evidence = std::move(evidence);
  // Only the id is attached, not the icon; stopping is predicted to free the group's whole memory.
  in.groupId = group.id;
  in.action = InsightAction{"stop-group", "Stop server", group.id, group.memory};
  return in;
}

}  // namespace brevolin
