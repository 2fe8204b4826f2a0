#include "engine/program_helpers.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/in_use.h"
#include "engine/orphan.h"
#include "util/text.h"

namespace brevolin {
namespace {

// The kernel names a process after the file it was started from, cut to 15 bytes (the table makes
// the name valid text); `exec -a` changes the first word of its command line, never this name.
constexpr std::size_t kKernelNameBytes = 15;

std::string kernel_name(std::string_view file) {
  return to_valid_utf8(file.substr(0, kKernelNameBytes));
}

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view program) {
  const auto slash = program.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : program.substr(0, slash + 1);
}

std::string_view first_word(const RawProcess& p) {
  const std::string_view command = p.command;
  return command.substr(0, command.find(' '));
}

// The first word of the command line where it is the file the kernel started: its file name is
// the kernel's name for the process. A launcher's `exec -a "$0"` is not, nor is the interpreter a
// script runs under (the kernel names that process after the script).
std::optional<std::string_view> started_as(const RawProcess& p) {
  if (!p.direct || p.name.empty()) return std::nullopt;
  const std::string_view first = first_word(p);
  if (first.empty() || kernel_name(file_name(first)) != p.name) return std::nullopt;
  return first;
}

// The executable a process runs: its path, or, where that cannot be read (another account's), the
// full path its first word gives. Trusted only of the processes a program starts itself (helpers,
// crash handlers), which it starts from its executable's own path; what a person or a launcher
// starts may carry any path (a launcher's, a symlink's).
std::optional<std::string_view> named_executable(const RawProcess& p) {
  if (p.path) return *p.path;
  const auto first = started_as(p);
  if (first && first->starts_with('/')) return first;
  return std::nullopt;
}

// Started as a multi-process program starts its helpers: its executable, then its `--type=`.
// Only of such a helper does the kernel's name say which program its parent runs; a command with
// that option among its arguments (`python3 job.py --type=full`: python3 is the name of many
// installs) is judged by the program it says it runs.
bool started_as_helper(const RawProcess& p) {
  const std::string_view command = p.command;
  return command.size() > first_word(p).size() &&
         command.substr(first_word(p).size() + 1).starts_with("--type=");
}

// The program a process says it runs where its executable cannot be read: the full path its
// command line starts with, else the kernel's name for it.
std::string_view said_program(const RawProcess& p) {
  if (p.path) return *p.path;
  if (first_word(p).starts_with('/')) return first_word(p);
  return p.name;
}

// What can be read of the program a process runs.
struct Program {
  std::string_view executable;  // empty: not known
  std::string_view file;        // its whole file name; empty: not known
  std::string kernel;           // the kernel's name for it; empty: nothing is known
};

Program program_of(const RawProcess& p) {
  Program out;
  if (p.path) {
    out.executable = *p.path;
    out.file = file_name(*p.path);
    out.kernel = kernel_name(out.file);
    return out;
  }
  // A row of the ps listing holds no kernel name.
  if (!p.direct || p.name.empty()) return out;
  out.kernel = p.name;
  if (const auto first = started_as(p)) {
    out.file = file_name(*first);
    if (first->starts_with('/') && started_as_helper(p)) out.executable = *first;
  }
  return out;
}

// Whether two processes run one program, as far as the table tells: the kernel's names agree, and
// so do their executables and their whole file names wherever both are known. So a browser that a
// launcher started with `exec -a "$0"`, or that was started as `./chromium`, runs its helpers'
// program; two programs whose names share their first 15 bytes, and a shell and what it runs, do
// not.
bool same_program(const Program& a, const Program& b) {
  if (a.kernel.empty() || a.kernel != b.kernel) return false;
  if (!a.executable.empty() && !b.executable.empty()) return a.executable == b.executable;
  return a.file.empty() || b.file.empty() || a.file == b.file;
}

// Both uids, as whose a process is weighs them: a helper run for another account is not its
// parent's program's.
bool same_account(const RawProcess& a, const RawProcess& b) {
  return a.uid == b.uid && a.real_uid.value_or(a.uid) == b.real_uid.value_or(b.uid);
}

// A crash handler's own program ("chrome_crashpad_handler", "msedge_crashpad_handler"), or an
// Electron app's executable run as one.
bool is_crash_handler(const RawProcess& p) {
  const auto executable = named_executable(p);
  return (executable && executable->ends_with("crashpad_handler")) ||
         has_argument(p.command, "--type=crashpad-handler");
}

// In the order processes started: the start second, then the clock tick where it is known, then
// the pid the kernel handed out.
std::tuple<std::uint64_t, std::uint64_t, std::int32_t> start_key(const RawProcess& p) {
  return {p.start_time, p.start_ticks, p.pid};
}

// When a process started, as far as the table tells: processes of the same second whose clock
// ticks are not known started at the same moment.
std::pair<std::uint64_t, std::uint64_t> start_moment(const RawProcess& p) {
  return {p.start_time, p.start_ticks};
}

struct Browser {
  const RawProcess* row = nullptr;
  std::string_view folder;
  // Its first moments end when the first of its helpers that is no zygote (a fork server it
  // starts at once) started: its GPU process, a service, a renderer.
  std::pair<std::uint64_t, std::uint64_t> settled{std::numeric_limits<std::uint64_t>::max(),
                                                  std::numeric_limits<std::uint64_t>::max()};
};

// The crash handlers' browsers. A browser starts its crash handler in its first moments, before
// its GPU process and services, and that handler starts one more, to watch it, as it starts. A
// handler that started later is no handler of the latest browser started before it: its own
// browser started after that one and has ended (or it went with no browser). So a handler goes
// with the latest running browser of its account and folder started before it when it started in
// that browser's first moments; or when the handler started last before it (of that account and
// folder) did, and is that browser's only one: the second, which a busy machine started late.
void add_crash_handlers(std::span<const RawProcess> rows,
                        const std::unordered_map<std::int32_t, const RawProcess*>& by_pid,
                        ProgramHelpers& found) {
  std::unordered_map<std::int32_t, Browser> browsers;
  for (const auto& [helper_pid, program_pid] : found.program) {
    const RawProcess& program = *by_pid.at(program_pid);
    Browser& b = browsers[program_pid];
    if (!b.row) {
      b.row = &program;
      if (program.path) {
        b.folder = folder_of(*program.path);
      } else if (auto it = found.executable.find(program_pid); it != found.executable.end()) {
        b.folder = folder_of(it->second);
      }
    }
    const RawProcess& helper = *by_pid.at(helper_pid);
    if (!has_argument(helper.command, "--type=zygote") && !is_crash_handler(helper))
      b.settled = std::min(b.settled, start_moment(helper));
  }

  struct Handler {
    const RawProcess* row;
    std::string_view folder;
  };
  std::vector<Handler> handlers;
  for (const RawProcess& h : rows) {
    if (found.program.contains(h.pid) || !is_crash_handler(h)) continue;
    const auto executable = named_executable(h);
    if (executable && !folder_of(*executable).empty())
      handlers.push_back({&h, folder_of(*executable)});
  }
  std::sort(handlers.begin(), handlers.end(), [](const Handler& a, const Handler& b) {
    return start_key(*a.row) < start_key(*b.row);
  });

  // Handler pid → its browser, for the handlers placed by their first moments; browser pid → how
  // many handlers it has.
  std::unordered_map<std::int32_t, std::int32_t> first;
  std::unordered_map<std::int32_t, int> handled;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    const RawProcess& h = *handlers[i].row;
    const Browser* browser = nullptr;
    for (const auto& [pid, b] : browsers) {
      if (b.row->pid == h.pid || !same_account(*b.row, h) || b.folder != handlers[i].folder ||
          start_key(*b.row) > start_key(h))
        continue;
      if (!browser || start_key(*b.row) > start_key(*browser->row)) browser = &b;
    }
    if (!browser) continue;
    const std::int32_t browser_pid = browser->row->pid;
    if (start_moment(h) <= browser->settled) {
      found.program.emplace(h.pid, browser_pid);
      first.emplace(h.pid, browser_pid);
      handled[browser_pid] += 1;
      continue;
    }
    for (std::size_t j = i; j-- > 0;) {
      const Handler& before = handlers[j];
      if (!same_account(*before.row, h) || before.folder != handlers[i].folder) continue;
      auto placed = first.find(before.row->pid);
      if (placed != first.end() && placed->second == browser_pid && handled[browser_pid] == 1) {
        found.program.emplace(h.pid, browser_pid);
        handled[browser_pid] += 1;
      }
      break;
    }
  }
}

}  // namespace

ProgramHelpers helper_programs(std::span<const RawProcess> rows) {
  // Deeper than any browser nests its helpers; a loop in a torn table ends here too.
  constexpr int kMaxDepth = 16;
  // A helper whose program ended was adopted by init or the user's service manager: it goes with
  // nothing, never with its adopter.
  const OrphanParents adopters = find_orphan_parents(rows);
  std::unordered_map<std::int32_t, const RawProcess*> by_pid;
  by_pid.reserve(rows.size());
  for (const RawProcess& r : rows) by_pid[r.pid] = &r;
  ProgramHelpers found;
  for (const RawProcess& r : rows) {
    if (!is_program_helper(r.command)) continue;
    const Program program = program_of(r);
    const auto runs_it = [&](const RawProcess& p) {
      return started_as_helper(r) ? same_program(program, program_of(p))
                                  : said_program(p) == said_program(r);
    };
    const RawProcess* at = &r;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      if (at->ppid <= 1 || is_orphaned(*at, adopters)) break;
      auto parent = by_pid.find(at->ppid);
      if (parent == by_pid.end() || !same_account(*parent->second, r) || !runs_it(*parent->second))
        break;
      at = parent->second;
      if (!is_program_helper(at->command)) {
        found.program.emplace(r.pid, at->pid);
        break;
      }
    }
  }

  // A program whose executable cannot be read runs the one its helpers name, when they name one.
  std::unordered_set<std::int32_t> torn;
  for (const auto& [helper_pid, program_pid] : found.program) {
    if (by_pid.at(program_pid)->path) continue;
    const std::string_view executable = program_of(*by_pid.at(helper_pid)).executable;
    if (executable.empty()) continue;
    auto [it, added] = found.executable.try_emplace(program_pid, executable);
    if (!added && it->second != executable) torn.insert(program_pid);
  }
  for (const std::int32_t pid : torn) found.executable.erase(pid);

  add_crash_handlers(rows, by_pid, found);
  return found;
}

}  // namespace brevolin
