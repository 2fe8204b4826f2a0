#include "detect/server_sessions.h"

#include <algorithm>
#include <unordered_set>

#include "detect/assess_session.h"
#include "detect/other_agents.h"
#include "engine/classify.h"
#include "util/text.h"

namespace brevolin {

namespace {

bool claimed_by(const std::vector<std::uint32_t>& claimed, std::int32_t pid) {
  return pid >= 0 && std::find(claimed.begin(), claimed.end(), static_cast<std::uint32_t>(pid)) !=
                         claimed.end();
}

}  // namespace

std::vector<RawProcess> left_behind_processes(const SessionContext& ctx,
                                              const std::vector<std::uint32_t>& agent_claims,
                                              const OrphanParents& parents,
                                              const PlatformFacts& facts, std::uint64_t now_s) {
  std::vector<std::int32_t> claimed;
  claimed.reserve(agent_claims.size());
  for (std::uint32_t pid : agent_claims) claimed.push_back(static_cast<std::int32_t>(pid));
  ServerProcessScan scan{ctx.processes, claimed, &parents, &facts, now_s, ctx.own_uid};
  std::vector<RawProcess> out;
  std::unordered_set<std::int32_t> taken;
  while (auto root = next_server_process(scan)) {
    if (!taken.insert(root->pid).second) continue;
    out.push_back(*root);
    // What the process started was left behind with it: a wrapper shell's server is the very
    // thing it was left behind for, and ending the shell alone would leave the server parentless,
    // the next leftover.
    for (RawProcess& d : collect_descendant_processes(root->pid, ctx)) {
      if (d.uid != ctx.own_uid || claimed_by(agent_claims, d.pid) || !taken.insert(d.pid).second)
        continue;
      out.push_back(std::move(d));
    }
  }
  return out;
}

Session server_session(const RawProcess& row, const SessionContext& ctx) {
  const bool mcp = contains_ignore_case(row.command, "mcp");
  Session s =
      process_session(mcp ? SessionTool::mcp_server : SessionTool::dev_server, row, ctx.home);
  s.memoryBytes = row.memory_bytes;
  s.cpuPercent = row.cpu_percent;
  if (ctx.process_info) s.processes.push_back(ctx.process_info(row));
  return s;
}

void order_sessions(std::vector<Session>& sessions) {
  std::stable_sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
    if (a.state != b.state) return a.state < b.state;
    return a.memoryBytes > b.memoryBytes;
  });
}

SessionStep finish_session_step(std::vector<SessionScan> scans, const SessionContext& ctx,
                                const Config& config, const ServerScanFacts& sf) {
  SessionStep step;
  for (SessionScan& scan : scans) {
    std::move(scan.sessions.begin(), scan.sessions.end(), std::back_inserter(step.sessions));
    std::move(scan.warnings.begin(), scan.warnings.end(), std::back_inserter(step.warnings));
    step.claimed_pids.insert(step.claimed_pids.end(), scan.claimed_pids.begin(),
                             scan.claimed_pids.end());
  }

  static const PlatformFacts kNoFacts = no_platform_facts();
  const OrphanParents found = sf.parents ? OrphanParents{} : find_orphan_parents(ctx.processes);
  const OrphanParents& parents = sf.parents ? *sf.parents : found;
  const PlatformFacts& facts = sf.facts ? *sf.facts : kNoFacts;
  const std::uint64_t now_s = sf.now_s ? sf.now_s : ctx.now_ms / 1000;

  const std::vector<std::uint32_t> agent_claims = step.claimed_pids;
  const std::vector<RawProcess> left_behind =
      left_behind_processes(ctx, agent_claims, parents, facts, now_s);
  std::unordered_set<std::int32_t> left_pids;
  for (const RawProcess& row : left_behind) left_pids.insert(row.pid);
  for (std::size_t i = 0; i < ctx.processes.size(); ++i) {
    const RawProcess& row = ctx.processes[i];
    // Another account's servers are theirs: never this user's sessions nor leftovers.
    if (row.uid != ctx.own_uid || claimed_by(agent_claims, row.pid)) continue;
    if (left_pids.contains(row.pid)) continue;
    const std::string lowered =
        i < ctx.lower_commands.size() ? std::string() : to_lower(row.command);
    if (!has_server_marker(i < ctx.lower_commands.size() ? ctx.lower_commands[i] : lowered))
      continue;
    if (is_background_service(row, facts)) continue;
    const std::uint64_t age = now_s > row.start_time ? now_s - row.start_time : 0;
    if (is_orphaned(row, parents) && age > 300) continue;
    step.sessions.push_back(server_session(row, ctx));
    step.claimed_pids.push_back(static_cast<std::uint32_t>(row.pid));
  }

  for (Session& s : step.sessions) assess_session(s, ctx.now_ms, config);
  order_sessions(step.sessions);

  if (ctx.process_info)
    for (const RawProcess& row : left_behind) step.orphans.push_back(ctx.process_info(row));
  return step;
}

}  // namespace brevolin
