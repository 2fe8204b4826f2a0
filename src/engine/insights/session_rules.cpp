/*
 * Builds insights on one forgotten agent session and on the processes that closed sessions left
 * behind. Each insight carries an action that closes the session or cleans up those processes.
 */
#include "engine/insights/session_rules.h"

#include <string>

#include "engine/insights/insight_parts.h"
#include "engine/orphan.h"
#include "engine/tool_labels.h"
#include "util/fill.h"
#include "util/format.h"

namespace brevolin {

std::optional<Insight> abandoned_session_insight(const Session& session) {
  // Only abandoned sessions (warning) and stale ones (info) qualify.
  if (session.state != SessionState::abandoned && session.state != SessionState::stale) {
    return std::nullopt;
  }
  // Sessions with no pid, MCP servers and dev servers are skipped.
  if (!session.pid || session.tool == SessionTool::mcp_server ||
      session.tool == SessionTool::dev_server) {
    return std::nullopt;
  }
  Insight in = make_insight(
      "session:" + session.id, InsightKind::abandoned_session,
      session.state == SessionState::abandoned ? Severity::warning : Severity::info,
      fill("{} in {} looks forgotten",
           {tool_label(session.tool), session.project ? *session.project : session.name}),
      session.verdict,
      fill("Closing it frees {}{}.",
           {format_bytes(session.memoryBytes), session.ports.empty() ? "" : " and its ports"}));
  in.groupId = session.id;
  in.action = InsightAction{"close-session", "Close session", session.id, session.memoryBytes};
  return in;
}

std::optional<Insight> orphans_insight(const std::vector<ProcessInfo>& orphans) {
  if (orphans.empty()) return std::nullopt;
  // The count treats a process and what it started as one entry, while the memory and ports cover
  // every row. Example: an orphaned shell and the server it started give "1 process was left
  // behind", holding both rows' memory and the server's ports.
  const std::size_t count = left_behind_entries(orphans);
  std::uint64_t memory = 0;
  std::string ports;
  for (const ProcessInfo& row : orphans) {
    memory = add_sat(memory, row.memoryBytes);
    if (row.ports.empty()) continue;
    if (!ports.empty()) ports.push_back(' ');
    ports += port_list_text(row.ports);
  }
  // The pronoun follows the entry count, not the row count.
  const std::string_view pronoun = count == 1 ? "it" : "them";
  Insight in = make_insight(
      "orphans", InsightKind::orphans, Severity::warning,
      fill("{} process{} left behind by closed sessions",
           {std::to_string(count), count == 1 ? " was" : "es were"}),
      fill("Holding {}{}. The session that started {} is gone, so nothing will ever stop {}.",
           {format_bytes(memory), ports.empty() ? std::string() : fill(" and {}", {ports}), pronoun,
            pronoun}),
      "Cleaning up stops only these processes, after checking each one is still the process we "
      "found.");
  in.action = InsightAction{"clean-orphans", "Clean up", "orphans", memory};
  return in;
}

}  // namespace brevolin
