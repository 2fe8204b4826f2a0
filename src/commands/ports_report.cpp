/*
 * Builds the listening-port rows from a copied sample and the socket table, then writes them as
 * JSON. The user's own direct processes give one row per port they listen on. Kernel listeners on
 * ports none of those rows hold then add unreadable rows named by their account, unless the socket
 * is the user's and a readable process holds it. Finally the rows are sorted by port and adjacent
 * repeats of (pid, port) are dropped.
 */
#include "commands/ports_report.h"

#include <algorithm>
#include <set>

#include "engine/classify.h"
#include "util/fill.h"
#include "util/json_writer.h"
#include "util/text.h"
#include "util/words.h"

namespace brevolin {
namespace {

constexpr std::size_t kCommandChars = 300;
constexpr const char* kOwnPortHint = "Brevolin itself. It can't be stopped from here.";
constexpr const char* kHiddenOwnHint =
    "Held by a program of yours that Brevolin can't read. Brevolin can't stop it.";

// Only two holders get a hint: rapportd on any port, and ControlCenter on port 5000 or 7000. Every
// other process gets none.
std::optional<std::string> owner_hint(std::string_view process, std::uint16_t port,
                                      std::string_view os_name) {
  if (process == "rapportd") return fill("Handoff and Continuity. Part of {}.", {os_name});
  if (process == "ControlCenter" && (port == 5000 || port == 7000))
    return fill(
        "AirPlay Receiver. Turn it off in {} \u203a General \u203a AirDrop & Handoff to free the "
        "port.",
        {words::settings_app});
  return std::nullopt;
}

// A missing group list or an empty id finds nothing; otherwise the first group with a matching id
// is returned.
const Group* find_group(const std::vector<Group>* groups, const std::string& id) {
  if (!groups || id.empty()) return nullptr;
  for (const Group& g : *groups)
    if (g.id == id) return &g;
  return nullptr;
}

}  // namespace

// Trailing slashes are trimmed first, so "/a/web//" gives "web" and a path with no slash is its
// own last component. "//" trims to "/", whose last component is empty, so it has no project.
std::optional<std::string> project_of(const std::optional<std::string>& cwd) {
  if (!cwd || *cwd == "/") return std::nullopt;
  std::string_view path = *cwd;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return std::nullopt;
  return to_valid_utf8(last);
}

std::vector<PortEntry> list_listening_ports(const PortsInputs& in) {
  std::vector<PortEntry> rows;
  // With no sample the function returns at once, so not even listener rows are produced.
  if (!in.raw_processes) return rows;
  // Without facts, the result of no_platform_facts is used, built once, so facts.os_name can be
  // read either way.
  static const PlatformFacts kNoFacts = no_platform_facts();
  const PlatformFacts& facts = in.facts ? *in.facts : kNoFacts;
  for (const RawProcess& row : *in.raw_processes) {
    // Only direct rows whose account is the user's own are listed here; other processes reach the
    // report only through the listener pass below.
    if (!row.direct || process_account(row, in.own_uid) != in.own_uid) continue;
    const std::vector<PortUse> ports =
        in.listening_ports ? in.listening_ports(row.pid) : std::vector<PortUse>{};
    if (ports.empty()) continue;

    std::string group_id;
    if (in.process_groups)
      if (auto it = in.process_groups->find(row.pid); it != in.process_groups->end())
        group_id = it->second;
    const Group* group = find_group(in.groups, group_id);
    // A row without an executable path, or one owned by the OS, cannot be stopped.
    const bool system = !row.path || process_owner(row, in.own_uid, facts) == Owner::os;
    const bool ourselves = static_cast<std::uint32_t>(row.pid) == in.own_pid;

    for (const PortUse& use : ports) {
      PortEntry e;
      e.port = use.port;
      e.connections = use.connections;
      e.pid = static_cast<std::uint32_t>(row.pid);
      e.startTime = row.start_time;
      e.process = row.name;
      e.command = std::string(cut_chars(row.command, kCommandChars));
      e.groupId = group_id;
      // Without a group, the process name doubles as the group name.
      e.groupName = group ? group->name : row.name;
      if (group) {
        e.groupKind = group->kind;
        e.iconPath = group->iconPath;
      }
      // Only a working folder that project_folder accepts gets a project and its full path; the
      // home folder is not one.
      if (project_folder(row.cwd, in.home)) {
        e.project = project_of(row.cwd);
        e.projectPath = to_valid_utf8(*row.cwd);
      }
      // The age is clamped at 0 when the start time is at or past now: a start of 120 with now at
      // 100 gives 0 rather than wrapping the unsigned subtraction.
      e.ageSecs = in.now_secs > row.start_time ? in.now_secs - row.start_time : 0;
      e.memoryBytes = row.memory_bytes;
      e.cpuPercent = row.cpu_percent;
      e.canStop = !system && !ourselves;
      // The program's own port (the web host's) is Brevolin's, not the OS's.
      e.hint = ourselves ? std::optional<std::string>(kOwnPortHint)
                         : owner_hint(row.name, use.port, facts.os_name);
      rows.push_back(std::move(e));
    }
  }
  // These are the ports held by the user's rows; a listener on any of them adds no row, whatever
  // its account.
  std::set<std::uint16_t> own_ports;
  for (const PortEntry& e : rows) own_ports.insert(e.port);
  // Before the first sample nothing is answered, as for the user's own ports.
  const bool sampled = in.raw_processes && !in.raw_processes->empty();
  for (const TcpListener& l : in.listeners) {
    if (!sampled || own_ports.contains(l.port)) continue;
    const bool yours = l.uid == in.own_uid;
    // A socket of the user's that no row holds is most often a server started since the sample,
    // listed with its process after the next one; only where no process we may read holds it is
    // its holder hidden.
    if (yours && (!in.held_where_readable || in.held_where_readable(l))) continue;
    // Other accounts are named through account_names, while the OS takes its name from facts.
    const PortOwner owner = port_owner(l.uid, in.own_uid, facts, in.account_names);
    PortEntry e;
    e.port = l.port;
    e.connections = l.connections;
    e.groupName = owner.name;
    e.yours = yours;
    if (yours) {
      e.hint = std::string(kHiddenOwnHint);
    } else if (owner.os) {
      e.groupKind = GroupKind::system;
      e.iconPath = facts.os_icon;
      e.hint = fill("Part of {}. Brevolin can't stop it.", {owner.name});
    } else {
      e.hint = fill("In use by {}. Brevolin can't stop it.", {in_use_by(owner)});
    }
    // Marks the pid, start time, process, command, age, memory and CPU as unknown; ports_json
    // writes them as null.
    e.readable = false;
    rows.push_back(std::move(e));
  }
  // stable_sort keeps the walk order among equal ports, so each port's process rows stay ahead of
  // its listener rows. unique then keeps the first of each run of adjacent rows with equal pid and
  // port. Listener rows all carry pid 0.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PortEntry& a, const PortEntry& b) { return a.port < b.port; });
  auto repeat = std::unique(rows.begin(), rows.end(), [](const PortEntry& a, const PortEntry& b) {
    return a.pid == b.pid && a.port == b.port;
  });
  rows.erase(repeat, rows.end());
  return rows;
}

// Writes one object per row, in row order. Readable rows get their process fields; hidden rows get
// null for those same keys.
std::string ports_json(const std::vector<PortEntry>& rows) {
  json::Writer w;
  w.begin_array();
  for (const PortEntry& e : rows) {
    w.begin_object();
    w.field("port", e.port);
    w.field("connections", e.connections);
    // What a hidden process would have said is not known, so it is not written as 0 or "".
    const auto known = [&](const char* key, const auto& value) {
      if (e.readable) {
        w.field(key, value);
      } else {
        w.key(key);
        w.null();
      }
    };
    known("pid", e.pid);
    known("startTime", e.startTime);
    known("process", e.process);
    known("command", e.command);
    w.field("groupId", e.groupId);
    w.field("groupName", e.groupName);
    // groupKind is written as its text form, or as null when no group supplied one.
    w.key("groupKind");
    if (e.groupKind)
      w.string(to_text(*e.groupKind));
    else
      w.null();
    w.field("iconPath", e.iconPath);
    w.field("project", e.project);
    w.field("projectPath", e.projectPath);
    known("ageSecs", e.ageSecs);
    known("memoryBytes", e.memoryBytes);
    known("cpuPercent", e.cpuPercent);
    w.field("canStop", e.canStop);
    w.field("hint", e.hint);
    w.field("yours", e.yours);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace brevolin
