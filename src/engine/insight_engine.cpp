/*
 * Builds a sample's findings in derive_insights. It first runs the per-group rules on each group
 * that is not the OS's, is not the program's own and has a history series. It then runs the
 * session, leftover, duplicate MCP and machine-wide rules. Reclaimable memory is summed before
 * snoozed ids are dropped, and the survivors are stamped with now and sorted. apply_first_seen
 * then keeps a map from id to first time, replacing that stamp for ids seen before.
 */
#include "engine/insight_engine.h"

#include <algorithm>
#include <unordered_set>

#include "engine/insights/group_rules.h"
#include "engine/insights/insight_parts.h"
#include "engine/insights/machine_rules.h"
#include "engine/insights/mcp_rules.h"
#include "engine/insights/power_rules.h"
#include "engine/insights/series.h"
#include "engine/insights/session_rules.h"

namespace brevolin {
namespace {

void append(std::vector<Insight>& out, std::optional<Insight> in) {
  if (in) out.push_back(std::move(*in));
}

void append(std::vector<Insight>& out, std::vector<Insight> more) {
  for (Insight& in : more) out.push_back(std::move(in));
}

// Counts only reclaimable kinds that carry an action, with a saturating add so that many large
// predictions cannot wrap the total.
std::uint64_t reclaimable_bytes(const std::vector<Insight>& insights) {
  std::uint64_t bytes = 0;
  for (const Insight& in : insights) {
    if (is_reclaimable_kind(in.kind) && in.action)
      bytes = add_sat(bytes, in.action->predictedBytes);
  }
  return bytes;
}

// Pressure readings of the newest sixty points at most, oldest first, starting from the index
// tail_start gives.
std::vector<float> newest_pressure(const HistoryStore& history) {
  const auto& recent = history.recent;
  std::vector<float> out;
  const std::size_t from = tail_start(recent.size(), 60);
  out.reserve(recent.size() - from);
  for (std::size_t i = from; i < recent.size(); ++i) out.push_back(recent[i].pressure);
  return out;
}

// Whether some process of the group holds a connection or is the program itself.
bool in_use(const InsightInputs& in, const Group& group) {
  if (!in.in_use) return false;
  // The group's pids come from the pid-to-group map; the sort only gives them a fixed order.
  std::vector<std::int32_t> pids;
  for (const auto& [pid, id] : in.pid_groups)
    if (id == group.id) pids.push_back(pid);
  std::sort(pids.begin(), pids.end());
  return tree_in_use(pids, *in.in_use);
}

}  // namespace

std::vector<Insight> derive_insights(const InsightInputs& in) {
  std::vector<Insight> out;

  for (const Group& group : in.groups) {
    // The OS's group and the program's own group never get group findings, and a group without a
    // series has no history to judge.
    if (group.kind == GroupKind::system) continue;
    if (in.own_group_id && group.id == *in.own_group_id) continue;
    const GroupSeries* series = find_insight_series(in.history, group.id);
    if (series == nullptr) continue;
    append(out, sustained_cpu_insight(group, *series, in.config));
    append(out, memory_growth_insight(group, *series, in.config));
    append(out, disk_burst_insight(group, *series, in.config));
    append(out, network_burst_insight(group, *series, in.config));
    // The probe is asked only after the idle rule fires, so sockets are read just for servers that
    // look idle; one in use gives no finding.
    if (auto idle = idle_dev_server_insight(group, *series, in.config); idle && !in_use(in, group))
      out.push_back(std::move(*idle));
  }
  for (const Session& session : in.sessions) append(out, abandoned_session_insight(session));
  append(out, orphans_insight(in.orphans));
  append(out, duplicate_mcp_insights(in.processes, in.pid_groups, in.groups));

  // Counted before the snooze filter: a snoozed clean-up still frees that memory.
  const std::uint64_t reclaimable = reclaimable_bytes(out);
  // Under any pressure other than normal the pressure finding takes the place of the swap finding,
  // so at most one of the two appears.
  if (in.system.memory.pressure != MemoryPressure::normal) {
    append(out, memory_pressure_insight(in.system.memory, in.groups, newest_pressure(in.history),
                                        reclaimable));
  } else {
    append(out, swap_heavy_insight(in.system.memory));
  }
  append(out, low_disk_insight(in.system.disk, in.os_name));
  append(out, hot_insight(in.system.thermal, in.groups, in.own_group_id, in.os_name));
  append(out, battery_drain_insight(in.system.power, in.groups, in.own_group_id, in.history));
  append(out, low_accessory_battery_insights(in.bluetooth.devices));

  if (!in.config.snoozed.empty()) {
    std::erase_if(out, [&](const Insight& i) { return in.config.snoozed.contains(i.id); });
  }
  // Every finding gets this sample's time here; apply_first_seen replaces it with the time its id
  // first appeared.
  for (Insight& i : out) i.firstSeen = in.now;
  // Ascending severity value first, then larger predicted bytes first; findings without an action
  // count as zero, and the stable sort keeps rule order for ties.
  std::stable_sort(out.begin(), out.end(), [](const Insight& a, const Insight& b) {
    if (a.severity != b.severity) return a.severity < b.severity;
    const std::uint64_t ab = a.action ? a.action->predictedBytes : 0;
    const std::uint64_t bb = b.action ? b.action->predictedBytes : 0;
    return ab > bb;
  });
  return out;
}

void apply_first_seen(std::vector<Insight>& insights,
                      std::unordered_map<std::string, std::uint64_t>& first_seen,
                      std::uint64_t now) {
  // Views into the insights' own ids, which stay valid because the vector is not resized in this
  // function.
  std::unordered_set<std::string_view> present;
  present.reserve(insights.size());
  for (Insight& in : insights) {
    // try_emplace leaves an existing entry alone, so an id present in the previous call keeps its
    // first time and a new id gets now.
    auto it = first_seen.try_emplace(in.id, now).first;
    in.firstSeen = it->second;
    present.insert(in.id);
  }
  // Ids missing from this sample are dropped, so an id that comes back later starts again from
  // now.
  std::erase_if(first_seen, [&](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace brevolin
