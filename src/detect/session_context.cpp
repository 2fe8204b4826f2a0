/*
 * Builds the per-sample context that agent-session readers share, and the helpers that turn a root
 * process into a session's rows. make_session_context indexes each row under its parent pid and
 * lower-cases each command once. collect_descendant_processes walks that index depth-first, and
 * session_rows keeps the root plus the user's own descendants. fill_session_processes then sums
 * memory and CPU over those rows and records each of their pids as claimed.
 */
#include "detect/session_context.h"

#include <unordered_set>
#include <utility>

#include "util/text.h"

namespace brevolin {

SessionContext make_session_context(std::string home, std::vector<RawProcess> processes,
                                    std::uint64_t now_ms, std::uint32_t own_uid,
                                    std::function<ProcessInfo(const RawProcess&)> process_info) {
  SessionContext ctx;
  ctx.home = std::move(home);
  ctx.processes = std::move(processes);
  ctx.now_ms = now_ms;
  ctx.own_uid = own_uid;
  ctx.process_info = std::move(process_info);
  ctx.lower_commands.reserve(ctx.processes.size());
  // Indices are taken in table order, so each parent's child list keeps the table's order, and
  // lower_commands[i] always pairs with processes[i].
  for (std::size_t i = 0; i < ctx.processes.size(); ++i) {
    ctx.children[ctx.processes[i].ppid].push_back(i);
    ctx.lower_commands.push_back(to_lower(ctx.processes[i].command));
  }
  return ctx;
}

bool users_process(const SessionContext& ctx, const RawProcess& row) {
  // Without platform facts the owner rule runs on the facts no_platform_facts returns, built once
  // on first use.
  static const PlatformFacts kNoFacts = no_platform_facts();
  return process_owner(row, ctx.own_uid, ctx.facts ? *ctx.facts : kNoFacts) == Owner::user;
}

std::vector<RawProcess> collect_descendant_processes(std::int32_t root, const SessionContext& ctx) {
  constexpr int kMaxDepth = 24;
  std::vector<RawProcess> out;
  std::vector<std::pair<std::int32_t, int>> stack{{root, 0}};
  std::unordered_set<std::int32_t> visited;
  while (!stack.empty()) {
    auto [pid, depth] = stack.back();
    stack.pop_back();
    // Children of a pid at depth 24 are still output at depth 25 and only skipped when popped, so
    // descendants come from levels 1 to 25; a pid seen before is skipped, which ends a cycle.
    if (depth > kMaxDepth || !visited.insert(pid).second) continue;
    auto it = ctx.children.find(pid);
    if (it == ctx.children.end()) continue;
    for (std::size_t i : it->second) {
      const RawProcess& child = ctx.processes[i];
      // A child is output when its parent is expanded, so siblings sit together; because the stack
      // is last-in-first-out, their subtrees follow in reverse order.
      out.push_back(child);
      stack.emplace_back(child.pid, depth + 1);
    }
  }
  return out;
}

std::vector<RawProcess> session_rows(const RawProcess& root, const SessionContext& ctx) {
  std::vector<RawProcess> rows{root};
  for (RawProcess& row : collect_descendant_processes(root.pid, ctx))
    if (users_process(ctx, row)) rows.push_back(std::move(row));
  return rows;
}

void fill_session_processes(Session& session, const std::vector<RawProcess>& rows,
                            const SessionContext& ctx, std::vector<std::uint32_t>& claimed) {
  session.memoryBytes = 0;
  session.cpuPercent = 0;
  session.processes.clear();
  for (const RawProcess& row : rows) {
    // Every row is claimed, the root included, whether or not a process_info converter is set.
    claimed.push_back(static_cast<std::uint32_t>(row.pid));
    // Memory saturates at UINT64_MAX instead of wrapping: comparing against the remaining headroom
    // avoids an overflowing add.
    session.memoryBytes = row.memory_bytes > UINT64_MAX - session.memoryBytes
                              ? UINT64_MAX
                              : session.memoryBytes + row.memory_bytes;
    session.cpuPercent += row.cpu_percent;
    // Process records are built only when the context supplies a converter; without one, processes
    // stays empty.
    if (ctx.process_info) session.processes.push_back(ctx.process_info(row));
  }
}

}  // namespace brevolin
