#include "engine/program_helpers.h"

#include <string_view>
#include <tuple>
#include <unordered_set>

#include "engine/in_use.h"
#include "engine/orphan.h"

namespace brevolin {
namespace {

// The program a process runs: its executable, or where that cannot be read (another account's),
// what its command line starts when that is a full path, else the kernel's name for it.
std::string_view program_of(const RawProcess& p) {
  if (p.path) return *p.path;
  const std::string_view command = p.command;
  const std::string_view first = command.substr(0, command.find(' '));
  if (first.starts_with('/')) return first;
  return p.name;
}

std::string_view folder_of(std::string_view program) {
  const auto slash = program.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : program.substr(0, slash + 1);
}

// Both uids, as whose a process is weighs them: a helper run for another account is not its
// parent's program's.
bool same_account(const RawProcess& a, const RawProcess& b) {
  return a.uid == b.uid && a.real_uid.value_or(a.uid) == b.real_uid.value_or(b.uid);
}

// A crash handler's own program ("chrome_crashpad_handler", "msedge_crashpad_handler"), or an
// Electron app's executable run as one.
bool is_crash_handler(const RawProcess& p) {
  return program_of(p).ends_with("crashpad_handler") ||
         has_argument(p.command, "--type=crashpad-handler");
}

// In the order processes started: the start second, then the clock tick where it is known, then
// the pid the kernel handed out.
std::tuple<std::uint64_t, std::uint64_t, std::int32_t> start_key(const RawProcess& p) {
  return {p.start_time, p.start_ticks, p.pid};
}

}  // namespace

std::unordered_map<std::int32_t, std::int32_t> helper_programs(std::span<const RawProcess> rows) {
  // Deeper than any browser nests its helpers; a loop in a torn table ends here too.
  constexpr int kMaxDepth = 16;
  // A helper whose program ended was adopted by init or the user's service manager: it goes with
  // nothing, never with its adopter.
  const OrphanParents adopters = find_orphan_parents(rows);
  std::unordered_map<std::int32_t, const RawProcess*> by_pid;
  by_pid.reserve(rows.size());
  for (const RawProcess& r : rows) by_pid[r.pid] = &r;
  std::unordered_map<std::int32_t, std::int32_t> out;
  for (const RawProcess& r : rows) {
    if (!is_program_helper(r.command)) continue;
    const std::string_view program = program_of(r);
    const RawProcess* at = &r;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      if (at->ppid <= 1 || is_orphaned(*at, adopters)) break;
      auto parent = by_pid.find(at->ppid);
      if (parent == by_pid.end() || !same_account(*parent->second, r) ||
          program_of(*parent->second) != program)
        break;
      at = parent->second;
      if (!is_program_helper(at->command)) {
        out.emplace(r.pid, at->pid);
        break;
      }
    }
  }

  // Crash handlers: the programs with helpers of their own are the browsers they may belong to.
  std::unordered_set<std::int32_t> browsers;
  for (const auto& [helper, program] : out) browsers.insert(program);
  for (const RawProcess& h : rows) {
    if (out.contains(h.pid) || !is_crash_handler(h)) continue;
    const std::string_view folder = folder_of(program_of(h));
    if (folder.empty()) continue;
    const RawProcess* browser = nullptr;
    for (const std::int32_t pid : browsers) {
      const RawProcess& b = *by_pid.at(pid);
      if (b.pid == h.pid || !same_account(b, h) || folder_of(program_of(b)) != folder ||
          start_key(b) > start_key(h))
        continue;
      if (!browser || start_key(b) > start_key(*browser)) browser = &b;
    }
    if (browser) out.emplace(h.pid, browser->pid);
  }
  return out;
}

}  // namespace brevolin
