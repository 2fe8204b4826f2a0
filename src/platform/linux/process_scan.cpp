#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/linux/proc_pid.h"
#include "platform/processes.h"

namespace brevolin {
namespace {

std::uint64_t ticks_to_ns(std::uint64_t ticks, std::uint64_t hz) {
  return ticks / hz * 1'000'000'000u + ticks % hz * 1'000'000'000u / hz;
}

// The whole of a one-piece /proc file from offset 0, growing the buffer when it filled up.
// errno tells why on failure.
bool pread_record(int fd, std::string& buf, std::size_t cap) {
  std::size_t size = std::max<std::size_t>(buf.capacity(), 4096);
  for (;;) {
    buf.resize(size);
    ssize_t n;
    do n = ::pread(fd, buf.data(), size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      buf.clear();
      return false;
    }
    if (static_cast<std::size_t>(n) < size || size >= cap) {
      buf.resize(static_cast<std::size_t>(n));
      return true;
    }
    size = std::min(size * 2, cap);
  }
}

// Read from the start through the directory's own descriptor: no other descriptor is needed.
std::vector<std::int32_t> list_pid_entries(int proc_fd) {
  std::vector<std::int32_t> pids;
  if (::lseek(proc_fd, 0, SEEK_SET) != 0) return pids;
  alignas(dirent64) char buf[32768];
  for (;;) {
    const ssize_t n = ::getdents64(proc_fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      std::int32_t pid = 0;
      const std::string_view name(e->d_name);
      const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
      if (ec == std::errc{} && end == name.data() + name.size() && pid > 0 && name[0] != '+')
        pids.push_back(pid);
    }
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

struct Readings {
  std::optional<PidStat> stat;
  std::optional<PidStatus> status;
  std::optional<PidIo> io;
};

}  // namespace

std::size_t default_fd_budget() {
  // Desktops start programs with a soft limit of 1,024 descriptors and a far higher hard limit,
  // because select() cannot wait on descriptors past 1,023. Nothing in this program uses
  // select() (GLib, libsoup, libcurl and PulseAudio all poll), so the soft limit is
  // raised once, which lets a large process table stay open between samples. Only what the
  // table holds is used, so the budget follows the number of processes up to the limit less a
  // reserve for everything else the program opens.
  static const std::size_t budget = [] {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return std::size_t{256};
    const rlim_t wanted = std::min<rlim_t>(lim.rlim_max, 65'536);
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < wanted) {
      rlimit raised = lim;
      raised.rlim_cur = wanted;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    const std::size_t limit =
        lim.rlim_cur == RLIM_INFINITY ? 65'536 : std::min<std::size_t>(lim.rlim_cur, 65'536);
    if (limit <= 4'096) return limit / 4;
    return limit - std::max<std::size_t>(2'048, limit / 8);
  }();
  return budget;
}

void scan_processes(const Roots& roots, ProcessScanState& s, const ProcessVisit& visit) {
  const BootClock& clock = boot_clock(roots);
  s.pass += 1;
  if (!s.proc || s.proc_path != roots.proc) {
    s.proc.reset(::open(roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    s.proc_path = roots.proc;
  }
  const UniqueFd& proc = s.proc;
  const std::vector<std::int32_t> pids =
      proc ? list_pid_entries(proc.get()) : std::vector<std::int32_t>{};

  const auto emit = [&](std::int32_t pid, const PidStat& st, const PidStatus& status,
                        const std::optional<PidIo>& io, ProcessHandle handle) {
    ProcessReading r;
    r.pid = pid;
    r.ppid = st.ppid;
    r.session = st.session;
    r.uid = status.uid;
    r.real_uid = status.real_uid;
    r.start_time = start_time_from_ticks(clock, st.starttime);
    r.start_ticks = st.starttime;
    r.memory_bytes = status.memory_bytes();
    r.cpu_ns = ticks_to_ns(st.utime + st.stime, clock.ticks_per_second);
    if (io) {
      r.has_io = true;
      r.read_bytes = io->read_bytes;
      r.write_bytes = io->write_bytes;
    }
    r.comm = st.comm;
    r.args_at = st.args_at;
    visit(r, false, handle);
  };

  const auto kept_fds = [](const KeptProcess& k) {
    return (k.stat ? 1u : 0u) + (k.status ? 1u : 0u) + (k.io ? 1u : 0u);
  };
  const auto remember = [](KeptProcess& k, const PidStatus& status, const std::optional<PidIo>& io,
                           std::uint64_t ticks, std::uint64_t pass) {
    k.cpu_ticks = ticks;
    k.figures_pass = pass;
    k.uid = status.uid;
    k.real_uid = status.real_uid;
    k.memory_bytes = status.memory_bytes();
    k.has_io = io.has_value();
    k.read_bytes = io ? io->read_bytes : 0;
    k.write_bytes = io ? io->write_bytes : 0;
  };

  for (const std::int32_t pid : pids) {
    if (auto it = s.kept.find(pid); it != s.kept.end()) {
      KeptProcess& k = it->second;
      std::optional<PidStat> st;
      if (pread_record(k.stat.get(), s.stat, 4096)) st = parse_pid_stat(s.stat);
      if (st && st->starttime == k.starttime_ticks) {
        k.seen = s.pass;
        if (k.kernel_thread || st->ended()) continue;
        const std::uint64_t ticks = st->utime + st->stime;
        const ProcessHandle handle{proc.get(), -1, pid, k.starttime_ticks};
        // Its CPU time from the stat just read, the rest as last read.
        const auto remembered = [&] {
          ProcessReading r;
          r.pid = pid;
          r.ppid = st->ppid;
          r.session = st->session;
          r.uid = k.uid;
          r.real_uid = k.real_uid;
          r.start_time = start_time_from_ticks(clock, st->starttime);
          r.start_ticks = st->starttime;
          r.memory_bytes = k.memory_bytes;
          r.cpu_ns = ticks_to_ns(ticks, clock.ticks_per_second);
          r.has_io = k.has_io;
          r.read_bytes = k.read_bytes;
          r.write_bytes = k.write_bytes;
          r.comm = std::move(st->comm);
          r.args_at = st->args_at;
          visit(r, false, handle);
        };
        if (ticks == k.cpu_ticks && s.pass - k.figures_pass < kIdleFiguresPasses) {
          remembered();
          continue;
        }
        // A read that fails for want of descriptors or memory keeps the process as last read:
        // only one that is gone leaves the table.
        const auto failed = [&] {
          if (!process_gone(errno)) remembered();
        };
        std::optional<PidStatus> status;
        std::optional<PidIo> io;
        if (k.status) {
          if (!pread_record(k.status.get(), s.status, 1 << 16)) {
            failed();
            continue;
          }
          status = parse_pid_status(s.status);
          if (k.io && pread_record(k.io.get(), s.io, 4096)) io = parse_pid_io(s.io);
        } else {
          // Only stat is kept: open the others through the pid's directory, and only while it
          // still names the process whose stat was just read.
          char name[16];
          std::snprintf(name, sizeof name, "%d", pid);
          UniqueFd dir(::openat(proc.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
          UniqueFd again(dir ? ::openat(dir.get(), "stat", O_RDONLY | O_CLOEXEC) : -1);
          std::string check;
          if (!again || !pread_record(again.get(), check, 4096)) {
            failed();
            continue;
          }
          const std::optional<PidStat> same = parse_pid_stat(check);
          if (!same || same->starttime != k.starttime_ticks) continue;
          UniqueFd status_fd(::openat(dir.get(), "status", O_RDONLY | O_CLOEXEC));
          if (!status_fd || !pread_record(status_fd.get(), s.status, 1 << 16)) {
            failed();
            continue;
          }
          status = parse_pid_status(s.status);
          UniqueFd io_fd(::openat(dir.get(), "io", O_RDONLY | O_CLOEXEC));
          if (io_fd && pread_record(io_fd.get(), s.io, 4096)) io = parse_pid_io(s.io);
        }
        if (!status) continue;
        remember(k, *status, io, ticks, s.pass);
        emit(pid, *st, *status, io, handle);
        continue;
      }
      // The process ended, and the pid may already name another one: start afresh.
      s.fds_kept -= kept_fds(k);
      s.kept.erase(it);
    }

    char name[16];
    std::snprintf(name, sizeof name, "%d", pid);
    UniqueFd dir(::openat(proc.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) continue;  // ended since the listing
    UniqueFd stat_fd(::openat(dir.get(), "stat", O_RDONLY | O_CLOEXEC));
    bool ok = stat_fd && pread_record(stat_fd.get(), s.stat, 4096);
    const auto st = ok ? parse_pid_stat(s.stat) : std::nullopt;
    int err = errno;
    if (st && st->ended()) continue;  // a zombie: only its parent still has to collect it
    if (st && st->kernel_thread()) {
      if (s.fds_kept + 1 <= s.fd_budget) {
        KeptProcess k;
        k.starttime_ticks = st->starttime;
        k.kernel_thread = true;
        k.stat = std::move(stat_fd);
        k.seen = s.pass;
        s.kept.emplace(pid, std::move(k));
        s.fds_kept += 1;
      }
      continue;
    }
    UniqueFd status_fd;
    if (ok) {
      status_fd.reset(::openat(dir.get(), "status", O_RDONLY | O_CLOEXEC));
      ok = status_fd && pread_record(status_fd.get(), s.status, 1 << 16);
      err = errno;
    }
    if (!ok) {
      // Gone mid-read: skipped whole, never described from half its files.
      if (!process_gone(err)) {
        ProcessReading refused;
        refused.pid = pid;
        if (st) {
          refused.start_time = start_time_from_ticks(clock, st->starttime);
          refused.start_ticks = st->starttime;
        }
        visit(refused, true, ProcessHandle{proc.get(), dir.get(), pid, 0});
      }
      continue;
    }
    const auto status = parse_pid_status(s.status);
    if (!st || !status) continue;
    UniqueFd io_fd(::openat(dir.get(), "io", O_RDONLY | O_CLOEXEC));
    std::optional<PidIo> io;
    if (io_fd && pread_record(io_fd.get(), s.io, 4096)) io = parse_pid_io(s.io);
    if (!io) io_fd.reset();  // another user's counters: not worth a descriptor
    emit(pid, *st, *status, io, ProcessHandle{proc.get(), dir.get(), pid, st->starttime});

    // Keep all three while there is room, else stat alone: a sleeping process then costs one
    // read per pass whichever way it is kept.
    const std::size_t all = 2 + (io_fd ? 1 : 0);
    if (s.fds_kept + 1 <= s.fd_budget) {
      KeptProcess k;
      k.starttime_ticks = st->starttime;
      k.stat = std::move(stat_fd);
      if (s.fds_kept + all <= s.fd_budget) {
        k.status = std::move(status_fd);
        k.io = std::move(io_fd);
      }
      k.seen = s.pass;
      remember(k, *status, io, st->utime + st->stime, s.pass);
      s.fds_kept += kept_fds(k);
      s.kept.emplace(pid, std::move(k));
    }
  }

  for (auto it = s.kept.begin(); it != s.kept.end();) {
    if (it->second.seen == s.pass) {
      ++it;
      continue;
    }
    s.fds_kept -= kept_fds(it->second);
    it = s.kept.erase(it);
  }
}

}  // namespace brevolin
