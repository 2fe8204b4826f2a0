#include "commands/actions/planner.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/tool_labels.h"
#include "sampler/frame_json.h"
#include "util/fill.h"
#include "util/json_writer.h"
#include "util/words.h"

namespace brevolin::actions {
namespace {

constexpr const char* kDash = " \u2014 ";

template <typename T>
std::optional<T> read_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

void sort_by_start(std::vector<ProcessInfo>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
    return a.startTime < b.startTime;
  });
}

ProcessIdentity identity_of(const RawProcess& raw) {
  return {static_cast<std::uint32_t>(raw.pid), raw.start_time, raw.start_ticks};
}

// The rows' identities with the clock ticks of the table they were listed from. A row the
// table no longer holds keeps its start second alone.
std::vector<ProcessIdentity> identities(const PlannerInputs& in,
                                        const std::vector<ProcessInfo>& rows) {
  std::unordered_map<std::uint32_t, const RawProcess*> listed;
  if (in.raw_processes)
    for (const RawProcess& raw : *in.raw_processes)
      listed.emplace(static_cast<std::uint32_t>(raw.pid), &raw);
  std::vector<ProcessIdentity> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    auto it = listed.find(r.pid);
    if (it != listed.end() && it->second->start_time == r.startTime)
      out.push_back(identity_of(*it->second));
    else
      out.push_back({r.pid, r.startTime});
  }
  return out;
}

std::vector<ProcessInfo> group_rows(const PlannerInputs& in, const std::string& group_id) {
  std::vector<ProcessInfo> rows;
  for (const RawProcess& raw : *in.raw_processes) {
    auto it = in.process_groups->find(raw.pid);
    if (it != in.process_groups->end() && it->second == group_id) rows.push_back(in.make_row(raw));
  }
  sort_by_start(rows);
  return rows;
}

// An application's bundle contains its executables; a bare prefix test would also take
// "/opt/Foo2/…" for "/opt/Foo".
bool inside_bundle(std::string_view path, std::string_view bundle) {
  if (path.substr(0, bundle.size()) != bundle) return false;
  return path.size() == bundle.size() || bundle.ends_with('/') || path[bundle.size()] == '/';
}

std::string os_name(const PlannerInputs& in) {
  return std::string(in.facts ? std::string_view(in.facts->os_name) : words::os_fallback);
}

const PlatformFacts& owner_table(const PlannerInputs& in) {
  static const PlatformFacts kNoFacts = no_platform_facts();
  return in.facts ? *in.facts : kNoFacts;
}

// "su", "su and sudo", "a, b, c and 2 more": the processes a group holds, by name.
std::string held_names(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 3;
  std::vector<std::string> said;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) said.push_back(names[i]);
  if (names.size() > kNamed) said.push_back(std::to_string(names.size() - kNamed) + " more");
  std::string out;
  for (std::size_t i = 0; i < said.size(); ++i) {
    if (i > 0) out += i + 1 == said.size() ? " and " : ", ";
    out += said[i];
  }
  return out;
}

// Whose a process is, by the one owner rule: the OS's (a system account's, in a system service's
// control group or running one of the OS's programs), another person's, or the user's.
Owner owner_of(const RawProcess& raw, const PlannerInputs& in) {
  return process_owner(raw, in.own_uid, owner_table(in));
}

// Only the user's own processes are asked to stop; the others stay listed (the preview counts
// them as left alone). The program never stops itself.
std::vector<ProcessIdentity> own_targets(const PlannerInputs& in,
                                         const std::vector<ProcessInfo>& rows,
                                         const std::vector<ProcessIdentity>& ids) {
  std::vector<ProcessIdentity> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].ours && rows[i].pid != in.own_pid) out.push_back(ids[i]);
  return out;
}

// Without the machine's table the reference one applies: the OS's own folders.
bool is_os_holder(const RawProcess& holder, const PlannerInputs& in) {
  if (!in.facts) return holder.path->starts_with("/System/") || holder.path->starts_with("/usr/");
  return owner_of(holder, in) == Owner::os;
}

PlanResult plan_group(const PlannerInputs& in, const Frame& frame, std::string_view kind,
                      std::string_view target) {
  const Group* group = nullptr;
  for (const auto& g : frame.groups)
    if (g.id == target) {
      group = &g;
      break;
    }
  if (!group) return std::string("That app is no longer running");
  const std::string& name = group->name;
  if (!group->canQuit) {
    // Name the owner the group's processes have: the program itself, another account, the OS.
    bool us = false, theirs = false, mine = false, os = group->kind == GroupKind::system;
    std::set<std::string> os_held;  // the OS's processes read from the kernel, by name
    for (const RawProcess& raw : *in.raw_processes) {
      auto it = in.process_groups->find(raw.pid);
      if (it == in.process_groups->end() || it->second != group->id) continue;
      const bool own = static_cast<std::uint32_t>(raw.pid) == in.own_pid;
      us = us || own;
      const Owner owner = owner_of(raw, in);
      theirs = theirs || owner == Owner::person;
      os = os || owner == Owner::os;
      mine = mine || (raw.direct && !own && owner == Owner::user);
      if (raw.direct && owner == Owner::os) os_held.insert(raw.name);
    }
    if (us) return "Brevolin cannot stop " + name + kDash + "it is Brevolin itself.";
    // The user's own app holding a process of the OS (`su` typed in its terminal): the app is
    // the user's, the process it holds is not.
    if (mine && os && !theirs && !os_held.empty() && group->kind != GroupKind::system) {
      const std::vector<std::string> names(os_held.begin(), os_held.end());
      return "Brevolin cannot stop " + name + kDash + "it holds " + held_names(names) +
             (names.size() == 1 ? ", which is" : ", which are") + " part of " + os_name(in) + ".";
    }
    if (theirs && !os)
      return "Brevolin cannot stop " + name + kDash + "it belongs to another user.";
    if (os && !theirs)
      return "Brevolin cannot stop " + name + kDash + "it belongs to " + os_name(in) + ".";
    return "Brevolin cannot stop " + name + kDash + "it belongs to " + os_name(in) +
           " or another user.";
  }

  ActionPlan plan;
  plan.processes = group_rows(in, group->id);
  plan.process_ids = identities(in, plan.processes);
  const bool is_app = group->kind == GroupKind::app;
  const bool quit_like = kind == "quit-group" || kind == "restart-group";
  if (quit_like && is_app) {
    for (const RawProcess& raw : *in.raw_processes) {
      auto it = in.process_groups->find(raw.pid);
      if (it == in.process_groups->end() || it->second != group->id) continue;
      if (raw.responsible_pid != raw.pid || !raw.path) continue;
      if (group->iconPath && !inside_bundle(*raw.path, *group->iconPath)) continue;
      plan.targets.push_back(identity_of(raw));
    }
    if (plan.targets.empty()) plan.targets = plan.process_ids;
    plan.quit_as_app = true;
  } else {
    plan.targets = plan.process_ids;
  }

  const std::string asked = name + " will be asked to quit normally and can save your work first.";
  if (kind == "quit-group") {
    plan.title = (is_app ? "Quit " : "Stop ") + name + "?";
    plan.verb = is_app ? "Quit" : "Stop";
    if (is_app) plan.caution = asked;
  } else if (kind == "stop-group") {
    plan.title = "Stop " + name + "?";
    plan.verb = "Stop";
    if (is_app) plan.caution = asked;
  } else if (kind == "force-quit-group") {
    plan.title = "Force quit " + name + "?";
    plan.verb = "Force Quit";
    plan.caution = "Force quitting skips save prompts. Unsaved work in this app will be lost.";
  } else {
    plan.title = "Restart " + name + "?";
    plan.verb = "Restart";
    plan.caution = name + " will be asked to quit normally, then opened again.";
    plan.reopen_path = group->iconPath;
  }
  plan.subject = name;
  plan.predicted_bytes = group->memory;
  return plan;
}

PlanResult plan_session(const PlannerInputs& in, const Frame& frame, std::string_view target) {
  const Session* s = nullptr;
  for (const auto& x : frame.sessions)
    if (x.id == target) {
      s = &x;
      break;
    }
  if (!s) return std::string("That session is no longer running");
  if (s->state == SessionState::idle || s->state == SessionState::working)
    return s->name + " is " + std::string(to_text(s->state)) + kDash +
           "refusing to close a session that may be working. Refresh and try again.";
  ActionPlan plan;
  plan.processes = s->processes;
  sort_by_start(plan.processes);
  plan.process_ids = identities(in, plan.processes);
  plan.targets = own_targets(in, plan.processes, plan.process_ids);
  const std::string label(tool_label(s->tool));
  const std::string& place = s->project ? *s->project : s->name;
  plan.subject = "the " + label + " session in " + place;
  plan.title = "Close the " + label + " session in " + place + "?";
  plan.verb = "Close";
  plan.caution = s->verdict;
  plan.predicted_bytes = s->memoryBytes;
  return plan;
}

PlanResult plan_process(const PlannerInputs& in, std::string_view target) {
  auto colon = target.find(':');
  if (colon == std::string_view::npos) return std::string("bad process id");
  auto pid = read_decimal<std::uint32_t>(target.substr(0, colon));
  auto start = read_decimal<std::uint64_t>(target.substr(colon + 1));
  if (!pid || !start) return std::string("bad process id");
  const RawProcess* raw = nullptr;
  for (const auto& r : *in.raw_processes)
    if (static_cast<std::uint32_t>(r.pid) == *pid && r.start_time == *start) {
      raw = &r;
      break;
    }
  if (!raw) return std::string("That process has already exited");
  ProcessInfo row = in.make_row(*raw);
  if (*pid == in.own_pid) return raw->name + " is Brevolin itself; Brevolin cannot stop it.";
  // Whose it is, named as the port refusals name it: the OS, or which other account.
  if (const Owner owner = owner_of(*raw, in); owner != Owner::user)
    return raw->name + " belongs to " +
           in_use_by(named_owner(owner, process_account(*raw, in.own_uid), owner_table(in),
                                 in.account_names)) +
           "; Brevolin cannot stop it.";
  if (!row.ours)
    return raw->name + " belongs to " + os_name(in) + " or another user; Brevolin cannot stop it.";
  ActionPlan plan;
  plan.title = "Stop " + raw->name + "?";
  plan.verb = "Stop";
  plan.subject = raw->name;
  plan.targets = {identity_of(*raw)};
  plan.processes = {row};
  plan.process_ids = plan.targets;
  plan.predicted_bytes = raw->memory_bytes;
  return plan;
}

PlanResult plan_port(const PlannerInputs& in, std::string_view target) {
  auto port = read_decimal<std::uint16_t>(target);
  if (!port) return std::string("bad port");
  const std::string port_text = std::to_string(*port);
  const RawProcess* holder = nullptr;
  for (const auto& r : *in.raw_processes) {
    if (r.approximate) continue;
    auto ports = in.listening_ports(r.pid);
    if (std::any_of(ports.begin(), ports.end(),
                    [&](const PortUse& p) { return p.port == *port; })) {
      holder = &r;
      break;
    }
  }
  // A port no process of the user's holds may still be taken: the kernel names the account of
  // every listener, even one whose process cannot be read.
  const auto not_ours = [&](std::optional<std::uint32_t> holder_uid) {
    std::string said = "Nothing Brevolin can stop is listening on " + port_text + ".";
    bool hidden_own = false;  // a socket of the user's whose holder cannot be read
    if (!holder_uid && in.listeners)
      for (const TcpListener& l : in.listeners()) {
        if (l.port != *port) continue;
        if (l.uid != in.own_uid) {
          holder_uid = l.uid;
          break;
        }
        hidden_own = hidden_own || (in.held_where_readable && !in.held_where_readable(l));
      }
    if (!holder_uid && hidden_own)
      return said + " It is in use by a program of yours that Brevolin can't read.";
    if (!holder_uid) return said;
    const PortOwner owner = port_owner(*holder_uid, in.own_uid, owner_table(in), in.account_names);
    return said + " It is in use by " + in_use_by(owner) + ".";
  };
  if (!holder) return not_ours(std::nullopt);
  // The web host's own port: the program never offers to stop itself.
  if (static_cast<std::uint32_t>(holder->pid) == in.own_pid)
    return "Port " + port_text + " is held by Brevolin itself. It can't be stopped from here.";
  if (!holder->path || is_os_holder(*holder, in))
    return "Port " + port_text + " is held by " + holder->name + ", which is part of " +
           os_name(in) + ". Brevolin leaves the system alone.";
  if (const std::uint32_t account = process_account(*holder, in.own_uid); account != in.own_uid)
    return not_ours(account);
  ActionPlan plan;
  plan.title = "Free port " + port_text + "?";
  plan.verb = "Stop";
  plan.subject = holder->name + " on port " + port_text;
  plan.targets = {identity_of(*holder)};
  plan.processes = {in.make_row(*holder)};
  plan.process_ids = plan.targets;
  plan.caution = "This stops " + holder->name + " (pid " + std::to_string(holder->pid) +
                 "), which is holding the port.";
  plan.predicted_bytes = holder->memory_bytes;
  return plan;
}

// What the listed processes started goes with them: ending a wrapper shell alone would leave its
// server parentless, the next leftover. Another account's descendants are listed too, as left
// alone; the program and what it started are never taken along.
void add_descendants(const PlannerInputs& in, std::vector<ProcessInfo>& rows) {
  constexpr int kMaxDepth = 24;
  std::unordered_map<std::int32_t, std::vector<const RawProcess*>> children;
  for (const RawProcess& raw : *in.raw_processes) children[raw.ppid].push_back(&raw);
  std::unordered_set<std::uint32_t> listed;
  for (const ProcessInfo& r : rows) listed.insert(r.pid);
  std::vector<std::pair<std::int32_t, int>> stack;
  for (const RawProcess& raw : *in.raw_processes) {
    const auto pid = static_cast<std::uint32_t>(raw.pid);
    const bool is_listed = std::any_of(rows.begin(), rows.end(), [&](const ProcessInfo& r) {
      return r.pid == pid && r.startTime == raw.start_time;
    });
    if (is_listed) stack.emplace_back(raw.pid, 0);
  }
  std::unordered_set<std::int32_t> visited;
  while (!stack.empty()) {
    auto [pid, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth || !visited.insert(pid).second) continue;
    auto it = children.find(pid);
    if (it == children.end()) continue;
    for (const RawProcess* child : it->second) {
      const auto child_pid = static_cast<std::uint32_t>(child->pid);
      if (child_pid == in.own_pid || child->pid <= 1) continue;
      if (listed.insert(child_pid).second) rows.push_back(in.make_row(*child));
      stack.emplace_back(child->pid, depth + 1);
    }
  }
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Drops every entry of a clean-up list that is in use now: a process with what it started, or a
// group's processes, go together, and one of them holding a connection, being the program or
// having started it keeps the whole entry. Read at planning time, so a plan made when the user
// confirms holds what the preview promised even when the last sample is older. Gives the memory
// of the rows dropped.
std::uint64_t drop_in_use(const PlannerInputs& in, std::vector<ProcessInfo>& rows) {
  std::vector<std::size_t> root(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) root[i] = i;
  const auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  const auto join = [&](std::size_t a, std::size_t b) { root[find(a)] = find(b); };
  std::unordered_map<std::uint32_t, std::size_t> at;
  for (std::size_t i = 0; i < rows.size(); ++i) at.emplace(rows[i].pid, i);
  // The parent as the table has it for the very process (pid and start), else as the row says.
  std::unordered_map<std::uint32_t, std::uint32_t> parent_in_table;
  if (in.raw_processes)
    for (const RawProcess& raw : *in.raw_processes)
      if (auto row = at.find(static_cast<std::uint32_t>(raw.pid));
          row != at.end() && rows[row->second].startTime == raw.start_time && raw.ppid > 0)
        parent_in_table.emplace(row->first, static_cast<std::uint32_t>(raw.ppid));
  std::unordered_map<std::string, std::size_t> group_at;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto known = parent_in_table.find(rows[i].pid);
    const std::uint32_t ppid = known != parent_in_table.end() ? known->second : rows[i].ppid;
    if (auto parent = at.find(ppid); parent != at.end() && parent->second != i)
      join(i, parent->second);
    if (!in.process_groups) continue;
    const auto g = in.process_groups->find(static_cast<std::int32_t>(rows[i].pid));
    if (g == in.process_groups->end()) continue;
    if (auto [first, added] = group_at.emplace(g->second, i); !added) join(i, first->second);
  }
  // The program's ancestors among the rows serve its page.
  std::unordered_set<std::uint32_t> ours{in.own_pid};
  if (in.raw_processes) {
    std::unordered_map<std::int32_t, std::int32_t> parent_of;
    for (const RawProcess& raw : *in.raw_processes) parent_of.emplace(raw.pid, raw.ppid);
    auto pid = static_cast<std::int32_t>(in.own_pid);
    for (int depth = 0; depth < 25 && pid > 1; ++depth) {
      const auto up = parent_of.find(pid);
      if (up == parent_of.end()) break;
      pid = up->second;
      if (pid > 1) ours.insert(static_cast<std::uint32_t>(pid));
    }
  }
  std::unordered_set<std::size_t> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept.contains(find(i))) continue;
    const bool used = ours.contains(rows[i].pid) ||
                      (in.connected && in.connected(static_cast<std::int32_t>(rows[i].pid)));
    if (used) kept.insert(find(i));
  }
  if (kept.empty()) return 0;
  std::vector<ProcessInfo> left;
  std::uint64_t dropped = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept.contains(find(i)))
      dropped = add_sat(dropped, rows[i].memoryBytes);
    else
      left.push_back(std::move(rows[i]));
  }
  rows = std::move(left);
  return dropped;
}

PlanResult plan_clean(const PlannerInputs& in, const Frame& frame, std::string_view kind) {
  std::vector<ProcessInfo> rows = frame.orphans;
  std::uint64_t sum = 0;
  for (const auto& o : frame.orphans) sum = add_sat(sum, o.memoryBytes);
  if (kind == "clean-reclaimable") {
    for (const auto& s : frame.sessions) {
      bool forgotten = s.state == SessionState::ghost || s.state == SessionState::abandoned ||
                       s.state == SessionState::stale;
      if (!forgotten || !s.pid) continue;
      rows.insert(rows.end(), s.processes.begin(), s.processes.end());
      sum = add_sat(sum, s.memoryBytes);
    }
    for (const auto& i : frame.insights) {
      if (i.kind != InsightKind::idle_dev_server || !i.groupId) continue;
      auto g = group_rows(in, *i.groupId);
      rows.insert(rows.end(), g.begin(), g.end());
      if (i.action) sum = add_sat(sum, i.action->predictedBytes);
    }
  }
  add_descendants(in, rows);
  sort_by_start(rows);
  // Every repeat of a pid goes, not only a neighbour: rows with equal start seconds can put a
  // third process between two copies, which would then be signalled twice.
  std::unordered_set<std::uint32_t> seen;
  std::erase_if(rows, [&](const ProcessInfo& r) { return !seen.insert(r.pid).second; });
  // What is in use frees nothing: its memory leaves the expected figure with it.
  const std::uint64_t kept_bytes = drop_in_use(in, rows);
  sum = sum > kept_bytes ? sum - kept_bytes : 0;
  std::erase_if(rows, [&](const ProcessInfo& r) { return r.pid == in.own_pid; });
  ActionPlan plan;
  plan.process_ids = identities(in, rows);
  plan.targets = own_targets(in, rows, plan.process_ids);
  if (plan.targets.empty()) return std::string("Nothing to clean up right now.");
  const std::size_t n = plan.targets.size();
  plan.subject = std::to_string(n) + (n == 1 ? " process" : " processes");
  plan.title =
      kind == "clean-orphans" ? "Clean up leftovers?" : "Free everything that is safe to free?";
  plan.verb = "Clean up";
  plan.caution =
      "Only forgotten sessions, idle dev servers and processes whose session is gone. Nothing you "
      "are using.";
  plan.processes = std::move(rows);
  plan.predicted_bytes = sum;
  return plan;
}

}  // namespace

PlanResult plan_action(const PlannerInputs& in, std::string_view kind, std::string_view target) {
  if (!in.frame) return fill("Brevolin has not read the {} yet", {words::computer});
  const Frame& frame = *in.frame;
  if (kind == "quit-group" || kind == "restart-group" || kind == "force-quit-group" ||
      kind == "stop-group")
    return plan_group(in, frame, kind, target);
  if (kind == "close-session") return plan_session(in, frame, target);
  if (kind == "stop-process") return plan_process(in, target);
  if (kind == "stop-port") return plan_port(in, target);
  if (kind == "clean-orphans" || kind == "clean-reclaimable") return plan_clean(in, frame, kind);
  return "unknown action " + std::string(kind);
}

std::string action_preview_json(const ActionPlan& plan) {
  json::Writer w;
  w.begin_object();
  w.field("title", plan.title);
  w.field("verb", plan.verb);
  w.key("processes");
  w.begin_array();
  for (const auto& p : plan.processes) write_process_info(w, p);
  w.end_array();
  w.field("predictedBytes", plan.predicted_bytes);
  std::set<std::uint16_t> ports;
  std::uint64_t blocked = 0;
  for (const auto& p : plan.processes) {
    for (const auto& u : p.ports) ports.insert(u.port);
    if (!p.ours) ++blocked;
  }
  w.key("ports");
  w.begin_array();
  for (auto port : ports) w.number(static_cast<unsigned>(port));
  w.end_array();
  w.field("caution", plan.caution);
  w.field("blocked", blocked);
  w.end_object();
  return w.take();
}

}  // namespace brevolin::actions
