#include "sampler/verdict.h"

#include "engine/insights/insight_parts.h"
#include "util/fill.h"
#include "util/format.h"
#include "util/words.h"

namespace brevolin {
namespace {

std::string first_sentence(const std::vector<Group>& groups,
                           const std::optional<std::string>& own_group_id) {
  // ">=" throughout: of equal values the later group wins.
  const Group* busiest = nullptr;
  const Group* biggest = nullptr;
  const Group* os = nullptr;
  for (const Group& g : groups) {
    if (g.kind == GroupKind::system) {
      if (os == nullptr) os = &g;
      continue;
    }
    if (biggest == nullptr || g.memory >= biggest->memory) biggest = &g;
    if (own_group_id && g.id == *own_group_id) continue;
    if (busiest == nullptr || g.cpu >= busiest->cpu) busiest = &g;
  }
  // An app is named only while it uses more than the OS's own processes together; otherwise
  // those are what the computer is busy with, or what holds the most memory.
  const float app_cpu = busiest != nullptr ? busiest->cpu : 0.0f;
  if (os != nullptr && os->cpu > app_cpu && os->cpu >= 5.0f)
    return fill("{} itself is the busiest right now.", {os->name});
  if (busiest != nullptr && busiest->cpu >= 5.0f) {
    return fill("{} is the busiest app right now.", {busiest->name});
  }
  if (os != nullptr && (biggest == nullptr || os->memory > biggest->memory) && os->memory > 0)
    return fill("{} itself holds the most memory, {}.", {os->name, format_bytes(os->memory)});
  if (biggest != nullptr) {
    return fill("{} holds the most memory, {}.", {biggest->name, format_bytes(biggest->memory)});
  }
  return {};
}

}  // namespace

Verdict build_verdict(const std::vector<Insight>& insights, const std::vector<Group>& groups,
                      float cpu_total, const std::optional<std::string>& own_group_id,
                      std::size_t left_behind) {
  Verdict v;
  for (const Insight& in : insights) {
    if (!is_reclaimable_kind(in.kind)) continue;
    v.reclaimableCount += in.kind == InsightKind::orphans && left_behind > 1 ? left_behind : 1;
    if (in.action) v.reclaimableBytes = add_sat(v.reclaimableBytes, in.action->predictedBytes);
  }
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
  v.headline = fill(cpu_total >= 70.0f   ? "Your {} is working hard, and coping"
                    : cpu_total >= 35.0f ? "Your {} is busy but comfortable"
                                         : "Your {} is running comfortably",
                    {words::computer});
  std::string first = first_sentence(groups, own_group_id);
  std::string second = v.reclaimableBytes > 0
                           ? fill("{} could be freed safely.", {format_bytes(v.reclaimableBytes)})
                           : std::string("Nothing needs you.");
  v.detail = first.empty() ? second : first + " " + second;
  return v;
}

}  // namespace brevolin
