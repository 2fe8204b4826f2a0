/*
 * Builds the pieces the insight rules share: an insight's common fields, a group's quit action and
 * the text that lists a set of ports.
 */
#include "engine/insights/insight_parts.h"

#include "util/fill.h"

namespace brevolin {

Insight make_insight(std::string id, InsightKind kind, Severity severity, std::string title,
                     std::string detail, std::string advice) {
  Insight in;
  in.id = std::move(id);
  in.kind = kind;
  in.severity = severity;
  in.title = std::move(title);
  in.detail = std::move(detail);
  in.advice = std::move(advice);
  return in;
}

InsightAction quit_action(const Group& group) {
  // The action's figure is the group's whole memory.
  return InsightAction{"quit-group", fill("Quit {}", {group.name}), group.id, group.memory};
}

std::string port_list_text(const std::vector<PortUse>& ports) {
  std::string out;
  for (const PortUse& p : ports) {
    // Example: ports 3000 and 5173 give ":3000 :5173", and an empty list gives an empty string.
    if (!out.empty()) out.push_back(' ');
    out.push_back(':');
    out += std::to_string(p.port);
  }
  return out;
}

}  // namespace brevolin
