/*
 * Turns machine-wide readings into at most one insight each, for memory pressure, heavy swap, low
 * storage and heat. memory_ranking orders the non-system groups by memory. That order supplies the
 * second name in the pressure text and the fallback quit action. The pressure and swap rules split
 * on the pressure level, so one reading never yields both. Each rule returns none when its
 * condition fails.
 */
#include "engine/insights/machine_rules.h"

#include <algorithm>

#include "engine/insights/insight_parts.h"
#include "model/using_the_most.h"
#include "util/fill.h"
#include "util/format.h"
#include "util/words.h"

namespace brevolin {

std::vector<const Group*> memory_ranking(const std::vector<Group>& groups) {
  std::vector<const Group*> ranked;
  ranked.reserve(groups.size());
  for (const Group& g : groups) {
    if (g.kind != GroupKind::system) ranked.push_back(&g);
  }
  // stable_sort keeps list order among groups with equal memory, so the group named second does
  // not swap between equal peers.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Group* a, const Group* b) { return a->memory > b->memory; });
  return ranked;
}

std::optional<Insight> memory_pressure_insight(const MemoryStats& memory,
                                               const std::vector<Group>& groups,
                                               std::vector<float> pressure_history,
                                               std::uint64_t reclaimable) {
  // Only warning and critical pressure produce an insight; swap_heavy_insight takes over at normal
  // pressure.
  if (memory.pressure == MemoryPressure::normal) return std::nullopt;
  const bool critical = memory.pressure == MemoryPressure::critical;
  const std::vector<const Group*> ranked = memory_ranking(groups);
  // The one holding the most first, by the rule that names it everywhere, then the next largest.
  std::vector<const Group*> named;
  // When using_the_most names no group, named stays empty and the holders text is left empty.
  if (const Group* top = using_the_most(groups, [](const Group& g) {
        return std::optional<double>(static_cast<double>(g.memory));
      })) {
    named.push_back(top);
    // The second name is the largest ranked group other than the top, so the top is never listed
    // twice, even if using_the_most picked it by a rule other than the ranking.
    for (const Group* g : ranked) {
      if (g != top) {
        named.push_back(g);
        break;
      }
    }
  }
  auto holder = [](const Group* g) { return fill("{} ({})", {g->name, format_bytes(g->memory)}); };
  std::string holders;
  if (named.size() >= 2) {
    holders = fill("{} and {}", {holder(named[0]), holder(named[1])});
  } else if (named.size() == 1) {
    holders = holder(named[0]);
  }
  // Swap is mentioned only when some is in use.
  const std::string swapped = memory.swapUsed > 0
                                  ? fill(", with {} moved to disk", {format_bytes(memory.swapUsed)})
                                  : std::string();
  Insight in = make_insight(
      "memory-pressure", InsightKind::memory_pressure,
      critical ? Severity::critical : Severity::warning,
      critical ? "RAM is exhausted \u2014 everything is slowing down" : "RAM is getting tight",
      fill("Memory pressure is {}%{}. {} hold the most.",
           {format_fixed(memory.pressurePct, 0), swapped, holders}),
      "Everything gets slower from here. Freeing memory is the fix; buying more is the long-term "
      "one.");
  in.evidence = std::move(pressure_history);
  // Freeing what the reclaimable insights found comes first. Only with nothing reclaimable does
  // the action fall back to quitting the largest group that can be quit. With no such group the
  // insight has no action.
  if (reclaimable > 0) {
    in.action = InsightAction{"clean-reclaimable", fill("Free {}", {format_bytes(reclaimable)}),
                              "reclaimable", reclaimable};
  } else {
    auto quit =
        std::find_if(ranked.begin(), ranked.end(), [](const Group* g) { return g->canQuit; });
    if (quit != ranked.end()) in.action = quit_action(**quit);
  }
  return in;
}

std::optional<Insight> swap_heavy_insight(const MemoryStats& memory) {
  // Fires only at normal pressure, so it reports swap left over from an earlier shortage rather
  // than a current one.
  if (memory.pressure != MemoryPressure::normal) return std::nullopt;
  // Both bounds must hold: more than 4 GiB of swap and more than a quarter of RAM. On 16 GiB of
  // RAM the first bound decides; on 32 GiB, swap must exceed 8 GiB.
  if (!(memory.swapUsed > 4'294'967'296ULL && memory.swapUsed > memory.total / 4)) {
    return std::nullopt;
  }
  return make_insight(
      "swap", InsightKind::swap_heavy, Severity::info,
      fill("{} of RAM has spilled onto disk", {format_bytes(memory.swapUsed)}),
      fill("Pressure is normal right now, but earlier the {} ran out of room and swapped.",
           {words::computer}),
      "Swap is slow to read back. Restarting the largest apps clears most of it.");
}

std::optional<Insight> low_disk_insight(const DiskStats& disk, std::string_view os_name) {
  // A zero total would make the share below divide by zero, so an unknown disk gives nothing.
  if (disk.total == 0) return std::nullopt;
  // Low means under 10 GiB free or under 5% free, whichever is met. Example: 20 GiB free of 500
  // GiB is 4%, so it counts as low.
  const bool low = disk.free < 10'737'418'240ULL ||
                   static_cast<double>(disk.free) / static_cast<double>(disk.total) < 0.05;
  if (!low) return std::nullopt;
  // Under 5 GiB free is critical; the 20 GiB example above is a warning.
  Insight in = make_insight(
      "low-disk", InsightKind::low_disk,
      disk.free >= 5'368'709'120ULL ? Severity::warning : Severity::critical,
      "Storage is nearly full",
      fill("{} free of {}.", {format_bytes(disk.free), format_bytes(disk.total)}),
      fill("{} needs free space for swap and updates. Below a few gigabytes, apps start failing "
           "in odd ways.",
           {os_name}));
  in.action = InsightAction{"reveal-storage", "Open Storage settings", "storage", 0};
  return in;
}

std::optional<Insight> hot_insight(ThermalState thermal, const std::vector<Group>& groups,
                                   const std::optional<std::string>& own_group_id,
                                   std::string_view os_name) {
  // Only the serious and critical thermal states produce an insight.
  if (thermal != ThermalState::serious && thermal != ThermalState::critical) return std::nullopt;
  // Picks the busiest group by cpu, skipping this program's own group so it never names itself.
  const Group* top = using_the_most(groups, [&](const Group& g) -> std::optional<double> {
    if (own_group_id && g.id == *own_group_id) return std::nullopt;
    return g.cpu;
  });
  Insight in = make_insight(
      "hot", InsightKind::hot,
      thermal == ThermalState::critical ? Severity::critical : Severity::warning,
      fill("Your {} is running hot and throttling", {words::computer}),
      top ? fill(top->kind == GroupKind::system
                     ? "{} is throttling to cool down. {} itself is using {}% of a core."
                     : "{} is throttling to cool down. {} is using {}% of a core.",
                 {os_name, top->name, format_fixed(top->cpu, 0)})
          : fill("{} is throttling to cool down.", {os_name}),
      "Heavy work, a warm room or a blocked vent. Performance returns as it cools.");
  // With no busiest group the insight carries no group or icon.
  if (top) {
    in.groupId = top->id;
    in.iconPath = top->iconPath;
  }
  return in;
}

}  // namespace brevolin
