/*
 * Reads single processes through /proc under a given root: their start time, executable path,
 * unified cgroup and the texts shown for them. Start times come from the boot time plus the stat
 * start ticks divided by the clock rate, read once per proc root and cached. A ProcessStart holds
 * both seconds and ticks, so same_start can tell a reused pid from the listed process. read_stat
 * and list_all_pids leave out kernel threads, so every caller of process_start treats them like
 * absent processes.
 */
#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/linux/proc_pid.h"
#include "platform/linux/read_file.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace brevolin {
namespace {

std::optional<PidStat> read_stat(const Roots& roots, std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto text = read_small_file(roots.proc + "/" + std::to_string(pid) + "/stat", 4096);
  if (!text) return std::nullopt;
  auto st = parse_pid_stat(*text);
  // A kernel thread answers none, exactly as a missing process does.
  if (!st || st->kernel_thread()) return std::nullopt;
  return st;
}

// error receives errno from the link read, so callers can tell a gone process from one short of
// descriptors or memory.
std::optional<std::string> exe_path(int dirfd, int* error = nullptr) {
  errno = 0;
  auto link = read_link_at(dirfd, "exe");
  if (error) *error = errno;
  if (!link || link->empty()) return std::nullopt;
  // The kernel marks a replaced or removed executable; the path it ran from is what we show.
  constexpr std::string_view kDeleted = " (deleted)";
  // "/a/b (deleted)" becomes "/a/b".
  if (link->ends_with(kDeleted)) link->resize(link->size() - kDeleted.size());
  return to_valid_utf8(*link);
}

// The unified-hierarchy line "0::<path>" of a cgroup file.
std::optional<std::string> unified_cgroup(std::string_view text) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    // A last line without a newline is still examined.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Only the first "0::" line counts: "0::/a/b" gives "/a/b".
    if (line.starts_with("0::")) return std::string(line.substr(3));
  }
  return std::nullopt;
}

}  // namespace

// Only the first "btime " line counts. Leading spaces are skipped, and text after the digits is
// ignored. A value that does not start with digits gives none.
std::optional<std::uint64_t> parse_boot_time(std::string_view proc_stat) {
  std::size_t at = 0;
  while (at < proc_stat.size()) {
    // A missing newline clamps to the end, so at moves past the size and ends the loop.
    const auto nl = std::min(proc_stat.find('\n', at), proc_stat.size());
    std::string_view line = proc_stat.substr(at, nl - at);
    at = nl + 1;
    if (!line.starts_with("btime ")) continue;
    line.remove_prefix(6);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
    if (ec != std::errc{}) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

BootClock read_boot_clock(const Roots& roots) {
  BootClock c;
  // Without a readable btime, boot_time stays 0 and start times come out as seconds since boot.
  if (auto text = read_small_file(roots.proc + "/stat", 1 << 20))
    c.boot_time = parse_boot_time(*text).value_or(0);
  const long hz = ::sysconf(_SC_CLK_TCK);
  // A failing sysconf falls back to 100 ticks per second.
  c.ticks_per_second = hz > 0 ? static_cast<std::uint64_t>(hz) : 100;
  return c;
}

const BootClock& boot_clock(const Roots& roots) {
  // One reading per proc root for the life of the process; tests use fixture roots beside the
  // real one.
  static std::mutex lock;
  // References into a std::map stay valid when other roots are added later, so the returned
  // reference outlives the lock.
  static std::map<std::string, BootClock> clocks;
  std::lock_guard<std::mutex> guard(lock);
  auto it = clocks.find(roots.proc);
  if (it == clocks.end()) it = clocks.emplace(roots.proc, read_boot_clock(roots)).first;
  return it->second;
}

std::uint64_t start_time_from_ticks(const BootClock& clock, std::uint64_t starttime_ticks) {
  // Boot time 1000, starttime 12345 and 100 ticks per second give 1000 + 123 = 1123. The fraction
  // of a second is dropped.
  return clock.boot_time + starttime_ticks / clock.ticks_per_second;
}

std::vector<std::int32_t> list_all_pids(const Roots& roots) {
  std::vector<std::int32_t> pids;
  UniqueFd proc(::open(roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc) return pids;
  // fdopendir takes over the descriptor, so it is released from the UniqueFd; closedir closes it
  // later.
  DIR* d = ::fdopendir(proc.release());
  if (!d) return pids;
  std::string buf;
  while (const dirent* e = ::readdir(d)) {
    std::int32_t pid = 0;
    const std::string_view name(e->d_name);
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only names made wholly of digits with a positive value are kept; entries such as "self" are
    // rejected.
    if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0 || name[0] == '+')
      continue;
    char path[32];
    std::snprintf(path, sizeof path, "%d/stat", pid);
    // The stat path is relative to the directory's own descriptor. buf is reused for every entry.
    if (!read_record_at_into(::dirfd(d), path, 4096, buf)) continue;  // ended meanwhile
    const auto st = parse_pid_stat(buf);
    if (!st || st->kernel_thread()) continue;
    pids.push_back(pid);
  }
  ::closedir(d);
  // readdir order is arbitrary, so the result is sorted ascending.
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::optional<std::string> process_path(const Roots& roots, std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  UniqueFd dir(
      ::open((roots.proc + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::nullopt;
  return exe_path(dir.get());
}

std::optional<std::string> process_cgroup(const Roots& roots, std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto text = read_small_file(roots.proc + "/" + std::to_string(pid) + "/cgroup", 1 << 16);
  if (!text) return std::nullopt;
  return unified_cgroup(*text);
}

std::optional<std::uint64_t> process_start_time(const Roots& roots, std::int32_t pid) {
  const auto start = process_start(roots, pid);
  if (!start) return std::nullopt;
  // Keeps only the whole seconds.
  return start->seconds;
}

std::optional<ProcessStart> process_start(const Roots& roots, std::int32_t pid) {
  const auto st = read_stat(roots, pid);
  if (!st) return std::nullopt;
  // The ticks are kept so same_start can compare exactly rather than by the second.
  return ProcessStart{start_time_from_ticks(boot_clock(roots), st->starttime), st->starttime};
}

bool same_start(const ProcessStart& listed, const ProcessStart& live) {
  // A listed tick count of 0 means the ticks are unknown, so whole seconds are compared instead.
  if (listed.ticks != 0) return listed.ticks == live.ticks;
  return listed.seconds == live.seconds;
}

ProcessTexts read_process_texts(ProcessHandle handle, const ProcessReading& reading) {
  ProcessTexts t;
  // The kernel name serves until an executable path is read; its base name then replaces it.
  t.name = to_valid_utf8(reading.comm);
  UniqueFd opened;
  // A negative dirfd marks a handle made from kept descriptors, with no open pid directory.
  if (handle.dirfd < 0) {
    // Read through kept descriptors: open the directory now and make sure the pid still names
    // the process that was read, or describe it by its kernel name alone.
    char name[16];
    std::snprintf(name, sizeof name, "%d", handle.pid);
    // Only a process that is gone is ended: one that cannot be opened for want of descriptors
    // or memory lives on.
    opened.reset(::openat(handle.proc_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto text = opened ? read_file_at(opened.get(), "stat", 4096) : std::nullopt;
    if (!text) {
      (process_gone(errno) ? t.ended : t.partial) = true;
      return t;
    }
    const auto st = parse_pid_stat(*text);
    // Different start ticks mean the pid now names another process.
    if (!st || st->starttime != handle.starttime_ticks || st->ended()) {
      t.ended = true;
      return t;
    }
    // The handle is a copy, so this changes only the current call. opened keeps the directory open
    // until return.
    handle.dirfd = opened.get();
  }
  int exe_error = 0;
  t.path = exe_path(handle.dirfd, &exe_error);
  // Only a shortage marks the result partial. A refused path (EACCES) just leaves path empty.
  if (!t.path && short_of_resources(exe_error)) t.partial = true;
  if (t.path) {
    const auto slash = t.path->rfind('/');
    // "/a/b" gives the name "b".
    t.name = slash == std::string::npos ? *t.path : t.path->substr(slash + 1);
  }
  errno = 0;
  // The command line is read up to 2 MiB; errno was cleared first so that only this read's failure
  // is tested.
  const auto cmdline = read_file_at(handle.dirfd, "cmdline", 2u << 20);
  if (cmdline) t.command = parse_cmdline(*cmdline);
  if (!cmdline && short_of_resources(errno)) t.partial = true;
  if (!t.path && (exe_error == ENOENT || exe_error == ESRCH)) {
    // Another account's program path is refused (EACCES); a missing one means the process has
    // no memory left, which happens only on its way out. Its stat says whether it is gone.
    errno = 0;
    const auto text = read_file_at(handle.dirfd, "stat", 4096);
    if (!text && short_of_resources(errno)) t.partial = true;
    if (t.partial) return t;
    const auto st = text ? parse_pid_stat(*text) : std::nullopt;
    // A missing stat, a zombie, or an absent or empty command line all count as ended.
    if (!st || st->ended() || !cmdline || t.command.empty()) {
      t.ended = true;
      return t;
    }
  }
  // An unreadable or empty working directory is left unset.
  if (auto cwd = read_link_at(handle.dirfd, "cwd"); cwd && !cwd->empty())
    t.cwd = to_valid_utf8(*cwd);
  errno = 0;
  if (const auto cgroup = read_file_at(handle.dirfd, "cgroup", 1 << 16))
    t.cgroup = unified_cgroup(*cgroup);
  else if (short_of_resources(errno))
    t.partial = true;
  return t;
}

}  // namespace brevolin
