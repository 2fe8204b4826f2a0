#include "detect/server_sessions.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "detect/assess_session.h"
#include "detect/other_agents.h"
#include "engine/classify.h"
#include "engine/program_helpers.h"
#include "util/text.h"

namespace brevolin {

namespace {

bool claimed_by(const std::vector<std::uint32_t>& claimed, std::int32_t pid) {
  return pid >= 0 && std::find(claimed.begin(), claimed.end(), static_cast<std::uint32_t>(pid)) !=
                         claimed.end();
}

std::string_view lower_command(const SessionContext& ctx, std::size_t i) {
  return i < ctx.lower_commands.size() ? std::string_view(ctx.lower_commands[i])
                                       : std::string_view();
}

std::uint64_t add_saturated(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

std::vector<RawProcess> left_behind_processes(const SessionContext& ctx,
                                              const std::vector<std::uint32_t>& agent_claims,
                                              const OrphanParents& parents,
                                              const PlatformFacts& facts, std::uint64_t now_s,
                                              const InUseProbe& in_use) {
  std::vector<std::int32_t> claimed;
  claimed.reserve(agent_claims.size());
  for (std::uint32_t pid : agent_claims) claimed.push_back(static_cast<std::int32_t>(pid));
  ServerProcessScan scan{ctx.processes, claimed, &parents, &facts, now_s, ctx.own_uid};
  std::vector<RawProcess> out;
  std::unordered_set<std::int32_t> taken;
  while (auto root = next_server_process(scan)) {
    if (taken.contains(root->pid)) continue;
    // What the process started was left behind with it: a wrapper shell's server is the very
    // thing it was left behind for, and ending the shell alone would leave the server parentless,
    // the next leftover.
    std::vector<RawProcess> tree{*root};
    for (RawProcess& d : collect_descendant_processes(root->pid, ctx)) {
      if (!users_process(ctx, d) || claimed_by(agent_claims, d.pid) || taken.contains(d.pid))
        continue;
      if (std::none_of(tree.begin(), tree.end(),
                       [&](const RawProcess& t) { return t.pid == d.pid; }))
        tree.push_back(std::move(d));
    }
    // The descendants of another account are left out of the tree, but one of them serving or
    // showing the program's page still makes the tree the user's page's.
    std::vector<std::int32_t> pids;
    for (const RawProcess& t : tree) pids.push_back(t.pid);
    for (const RawProcess& d : collect_descendant_processes(root->pid, ctx))
      if (d.pid == in_use.own_pid) pids.push_back(d.pid);
    if (tree_in_use(pids, in_use)) continue;
    for (RawProcess& t : tree) {
      taken.insert(t.pid);
      out.push_back(std::move(t));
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
      left_behind_processes(ctx, agent_claims, parents, facts, now_s, sf.in_use);
  std::unordered_set<std::int32_t> left_pids;
  for (const RawProcess& row : left_behind) left_pids.insert(row.pid);
  // The user's server-like processes that are not left behind: each one a session, except a
  // program's helper, which goes with the program that started it (a browser is one server, not
  // one per renderer).
  const auto programs = helper_programs(ctx.processes).program;
  const auto program_of = [&](std::int32_t pid) -> std::optional<std::int32_t> {
    auto it = programs.find(pid);
    return it != programs.end() ? std::optional(it->second) : std::nullopt;
  };
  std::vector<std::size_t> servers;
  std::unordered_set<std::int32_t> server_pids;
  const auto mine = [&](const RawProcess& row) {
    // Another account's servers are theirs: never this user's sessions nor leftovers. Whatever is
    // not left behind (a young server, one with a parent, or one in use) is a session.
    return users_process(ctx, row) && !claimed_by(agent_claims, row.pid) &&
           !left_pids.contains(row.pid);
  };
  for (std::size_t i = 0; i < ctx.processes.size(); ++i) {
    const RawProcess& row = ctx.processes[i];
    if (!mine(row) || !has_server_marker(lower_command(ctx, i))) continue;
    if (is_background_service(row, facts, ctx.own_uid)) continue;
    servers.push_back(i);
    server_pids.insert(row.pid);
  }
  std::unordered_map<std::int32_t, std::size_t> session_of;  // root pid → index into sessions
  for (const std::size_t i : servers) {
    const RawProcess& row = ctx.processes[i];
    if (auto program = program_of(row.pid); program && server_pids.contains(*program)) continue;
    session_of.emplace(row.pid, step.sessions.size());
    step.sessions.push_back(server_session(row, ctx));
    step.claimed_pids.push_back(static_cast<std::uint32_t>(row.pid));
  }
  // Every helper of a server goes with it, whether or not its own command line looks like a
  // server's: a browser's renderers and services carry none of its flags.
  for (const RawProcess& row : ctx.processes) {
    const auto program = program_of(row.pid);
    if (!program || !mine(row)) continue;
    auto at = session_of.find(*program);
    if (at == session_of.end()) continue;
    Session& s = step.sessions[at->second];
    s.memoryBytes = add_saturated(s.memoryBytes, row.memory_bytes);
    s.cpuPercent += row.cpu_percent;
    if (ctx.process_info) s.processes.push_back(ctx.process_info(row));
    step.claimed_pids.push_back(static_cast<std::uint32_t>(row.pid));
  }

  for (Session& s : step.sessions) assess_session(s, ctx.now_ms, config);
  order_sessions(step.sessions);

  if (ctx.process_info)
    for (const RawProcess& row : left_behind) step.orphans.push_back(ctx.process_info(row));
  return step;
}

}  // namespace brevolin
