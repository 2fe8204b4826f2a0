#include "engine/grouping.h"

#include <algorithm>
#include <unordered_set>

#include "engine/classify.h"
#include "engine/insights/insight_parts.h"
#include "engine/ports.h"
#include "engine/program_helpers.h"
#include "engine/tool_labels.h"
#include "util/fill.h"

namespace brevolin {
namespace {

constexpr std::string_view kFinderIcon = "/System/Library/CoreServices/Finder.app";

// Drafts keep the order in which they were made, so equal-memory groups come out the same
// way every sample.
struct Drafts {
  std::vector<std::pair<std::string, GroupDraft>> list;
  std::unordered_map<std::string, std::size_t> index;

  GroupDraft& find_or_create(const std::string& id, bool& created) {
    auto [it, added] = index.try_emplace(id, list.size());
    created = added;
    if (added) list.emplace_back(id, GroupDraft{});
    return list[it->second].second;
  }
  GroupDraft& replace(const std::string& id) {
    auto [it, added] = index.try_emplace(id, list.size());
    if (added)
      list.emplace_back(id, GroupDraft{});
    else
      list[it->second].second = GroupDraft{};
    return list[it->second].second;
  }
};

GroupDraft new_draft(GroupKind kind, std::string name) {
  GroupDraft d;
  d.group.kind = kind;
  d.group.name = std::move(name);
  d.group.canQuit = true;
  return d;
}

std::string session_subtitle(const Session& s) {
  std::string out(tool_label(s.tool));
  for (const std::optional<std::string>* part : {&s.project, &s.gitBranch}) {
    if (*part) out += fill(" \u00b7 {}", {**part});
  }
  return out;
}

std::string server_subtitle(const Session& s) {
  const std::string label = dev_server_label(s.processes.front().command);
  if (s.ports.empty()) return label;
  return fill("{} \u00b7 {}", {label, port_list_text(s.ports)});
}

// Every process the program started that stayed in its session (its web view's helpers, the
// opener it runs at start and that opener's tools), in whatever control group it landed. What it
// opens for the user starts a session of its own, or is an installed app's program.
std::unordered_set<std::int32_t> own_descendants(const std::vector<RawProcess>& rows,
                                                 const RawProcess& own,
                                                 const GroupingFacts& facts) {
  std::unordered_map<std::int32_t, std::vector<const RawProcess*>> children;
  for (const RawProcess& p : rows) children[p.ppid].push_back(&p);
  std::unordered_set<std::int32_t> out;
  std::vector<std::int32_t> todo{own.pid};
  while (!todo.empty()) {
    const std::int32_t parent = todo.back();
    todo.pop_back();
    auto it = children.find(parent);
    if (it == children.end()) continue;
    for (const RawProcess* child : it->second) {
      if (child->pid == own.pid || child->session != own.session ||
          process_account(*child, own.uid) != process_account(own, own.uid))
        continue;
      if (facts.is_app_program && facts.is_app_program(*child)) continue;
      if (out.insert(child->pid).second) todo.push_back(child->pid);
    }
  }
  return out;
}

// What can be read of a process whose program path could not be (another account's, or one
// that keeps its files from its own user): the program its command line starts when that is a
// full path, else the kernel's name for it. None for a row of the ps listing, which holds
// neither.
std::optional<std::string> readable_program(const RawProcess& p) {
  if (!p.direct) return std::nullopt;
  const std::string_view command = p.command;
  const std::string_view first = command.substr(0, command.find(' '));
  if (first.starts_with('/')) return std::string(first);
  if (p.name.empty()) return std::nullopt;
  return p.name;
}

// Another person's process, by its account alone: its groups are theirs even where the OS's
// rules say what kind of program it runs.
bool another_account(std::uint32_t account, const GroupingInputs& in) {
  return account_owner(account, in.own_uid, in.facts.owners) == Owner::person;
}

// Another account's groups are kept apart from the user's and from every other account's by the
// uid in their id (a uid outlives a rename and needs no account database); the user's own ids,
// the keys of their stored usage, stay as they were.
std::string account_id(std::uint32_t uid, std::string_view id) {
  return fill("user:{}:{}", {std::to_string(uid), id});
}

// "python3 (alice)": every page that names the group says whose it is.
std::string account_group_name(std::string_view name, std::uint32_t uid, const GroupingFacts& f) {
  std::optional<std::string> account = f.account_name ? f.account_name(uid) : std::nullopt;
  return fill("{} ({})", {name, account ? *account : "uid " + std::to_string(uid)});
}

}  // namespace

std::optional<AppBundle> app_bundle_of(const RawProcess& process, std::string_view candidate) {
  std::optional<std::string> bundle = app_bundle_path(candidate);
  if (!bundle && process.path) bundle = app_bundle_path(*process.path);
  if (!bundle) return std::nullopt;
  std::string name = path_file_name(*bundle).value_or(*bundle);
  if (name.ends_with(".app")) name.resize(name.size() - 4);
  return AppBundle{*bundle, std::move(name)};
}

GroupingFacts mac_grouping_facts() {
  GroupingFacts f;
  // "/bin/" also covers a path that is exactly "/bin/".
  f.owners.system_prefixes = {"/System/",  "/usr/libexec/", "/usr/sbin/",     "/sbin/",
                              "/usr/bin/", "/bin/",         "/Library/Apple/"};
  f.owners.first_human_uid = 500;
  f.bundle_of = app_bundle_of;
  f.system_name = "macOS";
  f.system_icon = std::string(kFinderIcon);
  return f;
}

void add_process_to_group(GroupDraft& draft, const RawProcess& p, const NetRates& rates,
                          std::uint32_t own_uid) {
  Group& g = draft.group;
  g.memory += p.memory_bytes;
  g.cpu += p.cpu_percent;
  g.energyW += p.watts;
  g.diskReadBps += p.disk_read_bps;
  g.diskWriteBps += p.disk_write_bps;
  if (p.pid >= 0) {
    if (auto it = rates.rates.find(static_cast<std::uint32_t>(p.pid)); it != rates.rates.end()) {
      g.netInBps += it->second.first;
      g.netOutBps += it->second.second;
    }
  }
  g.approximate = g.approximate || p.approximate;
  if (!p.io_measured) g.ioUnmeasured += 1;
  g.processCount += 1;
  draft.earliest_start = std::min(draft.earliest_start, p.start_time);
  g.canQuit = g.canQuit && p.direct && process_account(p, own_uid) == own_uid;
}

Group finish_group(std::string id, GroupDraft draft,
                   const std::unordered_map<std::int32_t, std::string>& pid_groups,
                   std::int32_t own_pid, std::uint64_t now_s) {
  Group g = std::move(draft.group);
  g.id = std::move(id);
  if (!g.subtitle) {
    if (g.kind == GroupKind::system) {
      g.subtitle = fill("{} system processes", {std::to_string(g.processCount)});
    } else if (g.processCount >= 2) {
      g.subtitle = fill("{} processes", {std::to_string(g.processCount)});
    }
  }
  g.ageSecs = g.processCount > 0 && now_s > draft.earliest_start ? now_s - draft.earliest_start : 0;
  auto own = pid_groups.find(own_pid);
  const bool holds_us = own != pid_groups.end() && own->second == g.id;
  const bool core_service = g.iconPath &&
                            g.iconPath->starts_with("/System/Library/CoreServices/") &&
                            !g.iconPath->ends_with("/Finder.app");
  g.canQuit = g.canQuit && !holds_us && g.kind != GroupKind::system && !core_service;
  return g;
}

Grouping build_groups(const GroupingInputs& in) {
  Grouping out;
  std::unordered_map<std::int32_t, const RawProcess*> by_pid;
  by_pid.reserve(in.processes.size());
  for (const RawProcess& p : in.processes) by_pid[p.pid] = &p;  // a repeated pid: later row wins
  auto& attributed = out.pid_groups;
  attributed.reserve(in.processes.size());
  Drafts drafts;
  drafts.list.reserve(in.processes.size() / 4 + in.sessions.size() + in.orphans.size() + 8);

  auto add = [&](GroupDraft& draft, const std::string& id, const RawProcess& p) {
    add_process_to_group(draft, p, in.rates, in.own_uid);
    attributed.emplace(p.pid, id);
  };

  for (const Session& s : in.sessions) {
    if (!s.pid || s.processes.empty()) continue;
    if (s.tool == SessionTool::cursor || s.tool == SessionTool::mcp_server) continue;
    bool created = false;
    GroupDraft& draft = drafts.find_or_create(s.id, created);
    if (created) {
      const bool server = s.tool == SessionTool::dev_server;
      draft = new_draft(server ? GroupKind::dev : GroupKind::ai,
                        server && s.project ? *s.project : s.name);
      draft.group.subtitle = server ? server_subtitle(s) : session_subtitle(s);
      draft.group.iconPath = tool_app_path(s.tool);
      draft.group.tool = std::string(to_text(s.tool));
      draft.group.projectPath = s.projectPath;
      draft.group.ports = s.ports;
    }
    for (const ProcessInfo& row : s.processes) {
      const auto pid = static_cast<std::int32_t>(row.pid);
      if (attributed.contains(pid)) continue;
      auto it = by_pid.find(pid);
      if (it == by_pid.end()) continue;
      add(draft, s.id, *it->second);
    }
  }

  for (const ProcessInfo& row : in.orphans) {
    const auto pid = static_cast<std::int32_t>(row.pid);
    if (attributed.contains(pid)) continue;
    auto it = by_pid.find(pid);
    if (it == by_pid.end()) continue;
    const RawProcess& p = *it->second;
    // What a leftover started goes with it: a browser and its helpers are one group.
    if (auto parent = attributed.find(p.ppid); parent != attributed.end() &&
                                               parent->second.starts_with("orphan:") &&
                                               started_by_another(row, in.orphans)) {
      bool created = false;
      GroupDraft& draft = drafts.find_or_create(parent->second, created);
      merge_ports(draft.group.ports, row.ports);
      add(draft, parent->second, p);
      continue;
    }
    const std::string id =
        fill("orphan:{}:{}", {std::to_string(row.pid), std::to_string(row.startTime)});
    const std::string label = dev_server_label(p.command);
    const std::optional<std::string> project = project_folder(p.cwd, in.home);
    std::optional<std::string> folder = project ? path_file_name(*project) : std::nullopt;
    GroupDraft& draft = drafts.replace(id);
    draft = new_draft(GroupKind::dev, folder ? *folder : label);
    draft.group.subtitle = fill("{} \u00b7 left behind", {label});
    draft.group.tool = "orphan";
    // "/" stays as read (it makes no project either); the home folder is no project of its own.
    draft.group.projectPath = project || p.cwd == "/" ? p.cwd : std::nullopt;
    draft.group.ports = row.ports;
    add(draft, id, p);
  }

  // The program's own helpers join the group the program itself is in: the rules below run on
  // the program's row for them.
  auto own_it = by_pid.find(in.own_pid);
  const RawProcess* own = own_it != by_pid.end() ? own_it->second : nullptr;
  const std::unordered_set<std::int32_t> helpers =
      own ? own_descendants(in.processes, *own, in.facts) : std::unordered_set<std::int32_t>{};

  // A program's helpers go wherever their program is listed (its session, its leftover entry, its
  // app), so no entry holds half of a program: the rules below run on the program's row for them.
  const ProgramHelpers programs = helper_programs(in.processes);
  const auto subject_of = [&](const RawProcess& p) -> const RawProcess& {
    return helpers.contains(p.pid) ? *own : p;
  };
  // Every group shows the ports its processes listen on, as the ports report lists them: the
  // user's own processes read directly.
  const auto join = [&](GroupDraft& draft, const std::string& id, const RawProcess& p) {
    if (in.ports_of && p.direct && process_account(p, in.own_uid) == in.own_uid)
      merge_ports(draft.group.ports, in.ports_of(p));
    add(draft, id, p);
  };

  for (const RawProcess& p : in.processes) {
    if (attributed.contains(p.pid)) continue;
    const RawProcess* program = nullptr;
    if (auto it = programs.program.find(p.pid); it != programs.program.end()) {
      if (auto listed = attributed.find(it->second); listed != attributed.end()) {
        bool created = false;
        const std::string id = listed->second;
        join(drafts.find_or_create(id, created), id, p);
        continue;
      }
      program = by_pid.at(it->second);
    }
    const RawProcess& subject = subject_of(program ? *program : p);
    auto rit = by_pid.find(subject.responsible_pid);
    const RawProcess& r = rit != by_pid.end() ? *rit->second : subject;
    const std::uint32_t account = process_account(p, in.own_uid);
    const bool theirs = another_account(account, in);
    const bool path_read = r.path || subject.path;
    // Without a path the process is still named by what can be read of it (the executable its
    // helpers run, else its command line): never the OS's for that alone. Another account's
    // process without even that is still theirs, under its name.
    std::optional<std::string> read_program;
    if (!path_read) {
      auto run = programs.executable.find(r.pid);
      read_program = run != programs.executable.end() ? run->second : readable_program(r);
    }
    if (!path_read && !read_program && theirs && !r.name.empty()) read_program = r.name;
    const std::string_view candidate = r.path         ? std::string_view(*r.path)
                                       : subject.path ? std::string_view(*subject.path)
                                       : read_program ? std::string_view(*read_program)
                                                      : std::string_view();
    // The id decides the group; the draft's fields are built only by the process that makes it.
    std::string id;
    std::optional<AppBundle> bundle = in.facts.bundle_of(subject, candidate);
    bool system_icon = false;
    if (bundle) {
      id = bundle->path;
    } else {
      // A path is the OS's only when it is the program the kernel runs: what a process says of
      // itself (its argv[0]) is whatever its owner chose.
      OwnerFacts whose{r.uid, r.real_uid, std::nullopt, std::nullopt};
      if (subject.cgroup) whose.cgroup = *subject.cgroup;
      if (path_read) whose.path = candidate;
      const bool os_account =
          account_owner(process_account(r, in.own_uid), in.own_uid, in.facts.owners) == Owner::os;
      const bool os = process_owner(whose, in.own_uid, in.facts.owners) == Owner::os;
      if (os_account || (!candidate.empty() && os)) {
        id = "system";
        system_icon = true;
      } else if (candidate.empty()) {
        id = "system";
      } else {
        id = fill("exec:{}", {candidate});
      }
    }
    if (theirs && id != "system") id = account_id(account, id);
    bool created = false;
    GroupDraft& draft = drafts.find_or_create(id, created);
    if (created) {
      if (bundle && bundle->path.find("/claude-code/") != std::string::npos) {
        draft = new_draft(GroupKind::ai, "Claude Code");
        draft.group.iconPath = tool_app_path(SessionTool::claude_code).value_or(bundle->path);
      } else if (bundle) {
        draft = new_draft(GroupKind::app, bundle->name);
        draft.group.iconPath = bundle->path;
      } else if (id == "system") {
        draft = new_draft(GroupKind::system, in.facts.system_name);
        if (system_icon) draft.group.iconPath = in.facts.system_icon;
      } else if (read_program) {
        draft = new_draft(GroupKind::cli, path_file_name(candidate).value_or(r.name));
        if (candidate.starts_with('/')) draft.group.iconPath = std::string(candidate);
      } else {
        draft = new_draft(GroupKind::cli, r.name);
        draft.group.iconPath = std::string(candidate);
      }
      if (theirs && id != "system")
        draft.group.name = account_group_name(draft.group.name, account, in.facts);
    }
    join(draft, id, p);
  }

  out.groups.reserve(drafts.list.size());
  for (auto& [id, draft] : drafts.list) {
    out.groups.push_back(finish_group(id, std::move(draft), attributed, in.own_pid, in.now_s));
  }
  std::stable_sort(out.groups.begin(), out.groups.end(),
                   [](const Group& a, const Group& b) { return a.memory > b.memory; });
  if (auto own = attributed.find(in.own_pid); own != attributed.end()) {
    out.own_group_id = own->second;
  }
  return out;
}

}  // namespace brevolin
