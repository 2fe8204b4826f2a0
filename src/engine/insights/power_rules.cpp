/*
 * On battery, finds the non-system group with the highest average power over its last ten minutes
 * and reports it when it draws at least 4 W. Separately, reports each connected Bluetooth
 * accessory whose lowest battery reading is under 16%.
 */
#include "engine/insights/power_rules.h"

#include <cstdint>

#include "engine/insights/duration_words.h"
#include "engine/insights/insight_parts.h"
#include "engine/insights/series.h"
#include "util/fill.h"
#include "util/format.h"

namespace brevolin {

std::optional<Insight> battery_drain_insight(const std::optional<PowerStats>& power,
                                             const std::vector<Group>& groups,
                                             const std::optional<std::string>& own_group_id,
                                             const HistoryStore& history) {
  // When the machine is plugged in or has no power reading, there is no drain to report.
  if (!power || power->pluggedIn) return std::nullopt;
  const Group* candidate = nullptr;
  double best = 0.0;
  for (const Group& g : groups) {
    // The system group and this program's own group are never named. A group with fewer than ten
    // minute points has no rate and is skipped.
    if (g.kind == GroupKind::system || (own_group_id && g.id == *own_group_id)) continue;
    const std::optional<double> rate = recent_series_rate(history, g);
    if (!rate) continue;
    // ">=": of equal rates the later group wins.
    if (candidate == nullptr || *rate >= best) {
      candidate = &g;
      best = *rate;
    }
  }
  // Written as a negation so that a NaN rate is also rejected. Example: 2400 J over the last ten
  // minutes is 4 W, which just qualifies.
  if (candidate == nullptr || !(best >= 4.0)) return std::nullopt;
  const std::string left =
      power->minutesToEmpty
          ? fill("; {} left at this rate",
                 {format_duration_words(static_cast<std::uint64_t>(*power->minutesToEmpty) * 60)})
          : std::string();
  Insight in =
      make_insight("battery-drain:" + candidate->id, InsightKind::battery_drain, Severity::info,
                   fill("{} is eating your battery", {candidate->name}),
                   fill("{} W on average over 10 minutes{}.", {format_fixed(best, 1), left}),
                   "Quitting it is the quickest way to more battery time.");
  in.groupId = candidate->id;
  in.iconPath = candidate->iconPath;
  if (candidate->canQuit) in.action = quit_action(*candidate);
  return in;
}

std::vector<Insight> low_accessory_battery_insights(const std::vector<BluetoothDevice>& devices) {
  std::vector<Insight> out;
  for (const BluetoothDevice& d : devices) {
    if (!d.connected) continue;
    std::optional<std::uint8_t> level;
    // Takes the lowest of the single, left and right readings; a device with none of them is
    // skipped.
    for (const std::optional<std::uint8_t>& reading : {d.battery, d.left, d.right}) {
      if (reading && (!level || *reading < *level)) level = reading;
    }
    if (!level || *level >= 16) continue;
    std::string_view side;
    // A side is named only for a device with no single reading. When left and right are equal, or
    // only left exists, it is labelled left. Example: left 40 and right 12 give " (right)" at 12%
    // as info; 5% or less is a warning.
    if (!d.battery && d.left) side = *d.left == *level ? " (left)" : " (right)";
    Insight in =
        make_insight("accessory-battery:" + d.name, InsightKind::low_accessory_battery,
                     *level <= 5 ? Severity::warning : Severity::info,
                     fill("{}{} is at {}%", {d.name, side, std::to_string(*level)}),
                     "It will disconnect soon.", "Charge it now to avoid losing it mid-task.");
    out.push_back(std::move(in));
  }
  return out;
}

}  // namespace brevolin
