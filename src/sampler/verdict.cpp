/*
 * Builds the verdict in two passes over the insights. The first adds up reclaimable things and
 * bytes. The second takes the headline from the first critical insight, or else the first warning.
 * Without either, the verdict is "good": its headline follows the CPU load, and its detail names
 * the busiest or biggest group and what could be freed.
 */
#include "sampler/verdict.h"

#include "engine/insights/insight_parts.h"
#include "model/using_the_most.h"
#include "util/fill.h"
#include "util/format.h"
#include "util/words.h"

namespace brevolin {
namespace {

std::string first_sentence(const std::vector<Group>& groups,
                           const std::optional<std::string>& own_group_id) {
  // The program's own group is no candidate for the busiest, but is one for the biggest.
  const Group* busiest = using_the_most(groups, [&](const Group& g) -> std::optional<double> {
    // The program's own group gets no value here, so it is never named the busiest.
    if (own_group_id && g.id == *own_group_id) return std::nullopt;
    return g.cpu;
  });
  // Below 5 % CPU nothing counts as busy, and the sentence falls back to memory.
  if (busiest != nullptr && busiest->cpu >= 5.0f) {
    return fill(busiest->kind == GroupKind::system ? "{} itself is the busiest right now."
                                                   : "{} is the busiest app right now.",
                {busiest->name});
  }
  const Group* biggest = using_the_most(
      groups, [](const Group& g) { return std::optional<double>(static_cast<double>(g.memory)); });
  if (biggest == nullptr) return {};
  if (biggest->kind == GroupKind::system) {
    return fill("{} itself holds the most memory, {}.",
                {biggest->name, format_bytes(biggest->memory)});
  }
  return fill("{} holds the most memory, {}.", {biggest->name, format_bytes(biggest->memory)});
}

}  // namespace

Verdict build_verdict(const std::vector<Insight>& insights, const std::vector<Group>& groups,
                      float cpu_total, const std::optional<std::string>& own_group_id,
                      std::size_t left_behind) {
  Verdict v;
  for (const Insight& in : insights) {
    if (!is_reclaimable_kind(in.kind)) continue;
    // The orphans insight counts each process it leaves behind: a `left_behind` of 3 adds 3, while
    // 0 or 1 adds 1.
    v.reclaimableCount += in.kind == InsightKind::orphans && left_behind > 1 ? left_behind : 1;
    if (in.action) v.reclaimableBytes = add_sat(v.reclaimableBytes, in.action->predictedBytes);
  }
  // All critical insights are checked before any warning, so a critical one later in the list
  // beats an earlier warning.
  for (Severity level : {Severity::critical, Severity::warning}) {
    for (const Insight& in : insights) {
      if (in.severity != level) continue;
      v.level = level == Severity::critical ? "act" : "watch";
      v.headline = in.title;
      v.detail = in.detail;
      return v;
    }
  }
  v.level = "good";
  // Example: a `cpu_total` of 50 is below 70 but at least 35, so the headline is "busy but
  // comfortable".
  v.headline = fill(cpu_total >= 70.0f   ? "Your {} is working hard, and coping"
                    : cpu_total >= 35.0f ? "Your {} is busy but comfortable"
                                         : "Your {} is running comfortably",
                    {words::computer});
  std::string first = first_sentence(groups, own_group_id);
  std::string second = v.reclaimableBytes > 0
                           ? fill("{} could be freed safely.", {format_bytes(v.reclaimableBytes)})
                           : std::string("Nothing needs you.");
  // With no groups the first sentence is empty, so the detail is the second sentence alone, with
  // no leading space.
  v.detail = first.empty() ? second : first + " " + second;
  return v;
}

}  // namespace brevolin
