/*
 * Finds MCP servers that several apps each started on their own, and reports one insight per
 * server name. A cheap text test narrows the rows before full classification runs. A candidate
 * whose parent names the same server is dropped, so a launcher and its child count once. The
 * remaining copies are tallied per name with their memory and owning app, and a name is reported
 * only when at least two distinct apps started it.
 */
#include "engine/insights/mcp_rules.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/classify.h"
#include "engine/insights/insight_parts.h"
#include "util/fill.h"
#include "util/format.h"

namespace brevolin {
namespace {

// Only a command that mentions one of these (in any case) can be classified as an MCP server,
// so the full classification runs on a handful of rows instead of the whole table.
bool may_name_mcp(std::string_view command) {
  auto has = [&](std::string_view needle) {
    return std::search(command.begin(), command.end(), needle.begin(), needle.end(),
                       [](char a, char b) {
                         // Only the command side is folded to lower case, so every needle must be
                         // written in lower case.
                         return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                       }) != command.end();
  };
  return has("mcp") || has("modelcontextprotocol");
}

struct Server {
  std::string name;
  std::uint64_t count = 0;
  std::uint64_t memory = 0;
  std::vector<std::string> apps;
};

std::string join_apps(const std::vector<std::string>& apps) {
  // Needs at least one name, since front() on an empty list is undefined; the caller arrives here
  // with two or more. Three names give "A, B and C".
  std::string out = apps.front();
  for (std::size_t i = 1; i < apps.size(); ++i) {
    out += i + 1 == apps.size() ? " and " : ", ";
    out += apps[i];
  }
  return out;
}

}  // namespace

std::vector<Insight> duplicate_mcp_insights(
    const std::vector<RawProcess>& processes,
    const std::unordered_map<std::int32_t, std::string>& pid_groups,
    const std::vector<Group>& groups) {
  std::vector<Insight> out;
  std::vector<std::pair<const RawProcess*, std::string>> candidates;
  for (const RawProcess& p : processes) {
    // Only direct rows that pass the text test reach the costlier classification.
    if (!p.direct || !may_name_mcp(p.command)) continue;
    if (classify_process(p) != ProcessKind::mcp_server) continue;
    std::optional<std::string> name = mcp_server_name(p.command);
    if (name) candidates.emplace_back(&p, std::move(*name));
  }
  if (candidates.empty()) return out;

  // Parents are looked up by pid; a pid listed twice keeps every row, since any of them being a
  // launcher of the same server counts.
  std::unordered_multimap<std::int32_t, const RawProcess*> by_pid;
  by_pid.reserve(processes.size());
  for (const RawProcess& p : processes) by_pid.emplace(p.pid, &p);
  // The keys view the ids stored inside groups, so this map is valid only while groups is.
  std::unordered_map<std::string_view, const Group*> group_by_id;
  group_by_id.reserve(groups.size());
  for (const Group& g : groups) group_by_id.emplace(g.id, &g);

  std::vector<Server> servers;
  std::unordered_map<std::string, std::size_t> server_index;
  for (auto& [proc, name] : candidates) {
    bool launched_by_same = false;
    // If any row under the parent pid names the same server, this row is a launcher's child and is
    // skipped, leaving the parent to be counted.
    auto [lo, hi] = by_pid.equal_range(proc->ppid);
    for (auto it = lo; it != hi && !launched_by_same; ++it) {
      if (!may_name_mcp(it->second->command)) continue;
      std::optional<std::string> parent = mcp_server_name(it->second->command);
      launched_by_same = parent && *parent == name;
    }
    if (launched_by_same) continue;

    // An app that cannot be found stays an empty name: it still counts as a copy but not as an
    // app.
    std::string app;
    if (auto pg = pid_groups.find(proc->pid); pg != pid_groups.end()) {
      if (auto g = group_by_id.find(pg->second); g != group_by_id.end()) app = g->second->name;
    }
    // try_emplace keeps the first index seen for a name, so servers stay in order of first
    // appearance.
    auto [slot, added] = server_index.try_emplace(name, servers.size());
    if (added) servers.push_back(Server{name, 0, 0, {}});
    Server& server = servers[slot->second];
    server.count += 1;
    server.memory = add_sat(server.memory, proc->memory_bytes);
    server.apps.push_back(std::move(app));
  }

  for (Server& server : servers) {
    // Example: copies from A, A and a row with no app reduce to one app and give nothing. A
    // further copy from B gives "A and B" with a count of 4.
    if (server.count < 2) continue;
    std::vector<std::string>& apps = server.apps;
    apps.erase(std::remove(apps.begin(), apps.end(), std::string()), apps.end());
    std::sort(apps.begin(), apps.end());
    apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
    if (apps.size() < 2) continue;
    Insight in = make_insight(
        "duplicate-mcp:" + server.name, InsightKind::duplicate_mcp, Severity::info,
        fill("{} is running {} times", {server.name, std::to_string(server.count)}),
        fill("Started separately by {}, {} in total.",
             {join_apps(apps), format_bytes(server.memory)}),
        "Each app starts its own copy. Turning it off in the apps you don't use it from saves the "
        "rest.");
    out.push_back(std::move(in));
  }
  return out;
}

}  // namespace brevolin
