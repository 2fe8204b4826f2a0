// The running processes as the kernel shows them: pids, executable paths, start times and one
// reading of a process's changing figures. Each call takes the Roots it reads through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/roots.h"
#include "util/unique_fd.h"

namespace brevolin {

// When the machine booted and how long a clock tick is: the two facts that turn a process's
// start in ticks into seconds since the epoch.
struct BootClock {
  std::uint64_t boot_time = 0;  // btime of <proc>/stat, seconds since the epoch
  std::uint64_t ticks_per_second = 100;
};

// Read once per Roots and kept: btime moves when the wall clock is stepped, and a start time that
// moved with it would no longer match the one recorded when the process was first seen.
const BootClock& boot_clock(const Roots& roots);
BootClock read_boot_clock(const Roots& roots);
std::optional<std::uint64_t> parse_boot_time(std::string_view proc_stat);

// The one formula for a process's start in whole seconds: the table, the ports report and the
// identity check before a signal all use it, so the same process always gets the same value.
std::uint64_t start_time_from_ticks(const BootClock& clock, std::uint64_t starttime_ticks);

// Live processes in ascending order, kernel threads left out.
std::vector<std::int32_t> list_all_pids(const Roots& roots);

std::optional<std::string> process_path(const Roots& roots, std::int32_t pid);

// The unified-hierarchy control group of a live process ("/user.slice/…").
std::optional<std::string> process_cgroup(const Roots& roots, std::int32_t pid);

// Start time of a live process; none when it ended (or is a kernel thread).
std::optional<std::uint64_t> process_start_time(const Roots& roots, std::int32_t pid);

// When a process started, both ways: whole seconds since the epoch (what the page sees and
// sends back) and the kernel's clock ticks since boot, which tell apart two processes that
// took the same pid within one second.
struct ProcessStart {
  std::uint64_t seconds = 0;
  std::uint64_t ticks = 0;  // 0: not known (a row the ps listing described)
  bool operator==(const ProcessStart&) const = default;
};

std::optional<ProcessStart> process_start(const Roots& roots, std::int32_t pid);

// Whether a live process's start is the one listed: the ticks decide when the listing knew them.
bool same_start(const ProcessStart& listed, const ProcessStart& live);

std::size_t default_fd_budget();

// What a full sample reads of every process on every pass.
struct ProcessReading {
  std::int32_t pid = 0;
  std::int32_t ppid = 0;
  std::int32_t session = 0;  // the session id: processes started apart have one of their own
  std::uint32_t uid = 0;     // effective
  std::uint32_t real_uid = 0;
  std::uint64_t start_time = 0;
  std::uint64_t start_ticks = 0;   // clock ticks since boot
  std::uint64_t memory_bytes = 0;  // anonymous + shared memory + swap
  std::uint64_t cpu_ns = 0;        // user + system
  bool has_io = false;             // the io counters are another user's secret
  std::uint64_t read_bytes = 0;
  std::uint64_t write_bytes = 0;
  std::string comm;           // the kernel's short name, raw bytes
  std::uint64_t args_at = 0;  // moves at each exec; 0 where unknown
};

// What never changes during a process's life, read once per process.
struct ProcessTexts {
  std::string name;  // file name of the executable, else the kernel's name
  std::string command;
  std::optional<std::string> path;
  std::optional<std::string> cwd;
  std::optional<std::string> cgroup;  // the unified-hierarchy path, "/user.slice/…"
  bool ended = false;                 // the process ended while it was read: describe it as nothing
  // The process lives but its texts could not all be read now (no descriptor or memory left):
  // it is described by what was read, and read again next time.
  bool partial = false;
};

// The process being visited; valid only inside the visit. Its /proc directory may not be open
// (a process read through kept descriptors): read_process_texts then opens it and checks that it
// is still the same process.
struct ProcessHandle {
  int proc_fd = -1;
  int dirfd = -1;
  std::int32_t pid = 0;
  std::uint64_t starttime_ticks = 0;
};

// Descriptors of stat, status and io kept open for a known process: a later pass re-reads them
// with one pread each instead of opening the files again. A descriptor keeps pointing at its
// own process, so a reused pid can never be read through it.
// With more processes than descriptors, a process may keep only its stat.
struct KeptProcess {
  std::uint64_t starttime_ticks = 0;
  bool kernel_thread = false;  // only stat is kept, to recognise it cheaply
  UniqueFd stat, status, io;
  std::uint64_t seen = 0;  // the pass that last saw it
  // The figures of status and io as last read, and when: a process that used no CPU since
  // cannot have done I/O and rarely changes its memory, so they are re-read only every few
  // passes. Most of a large table sleeps, and this skips two of its three reads.
  std::uint64_t cpu_ticks = 0;
  std::uint64_t figures_pass = 0;
  std::uint32_t uid = 0, real_uid = 0;
  std::uint64_t memory_bytes = 0;
  bool has_io = false;
  std::uint64_t read_bytes = 0, write_bytes = 0;
};

// How many passes the figures of an idle process may be carried before they are read again.
inline constexpr std::uint64_t kIdleFiguresPasses = 5;

// What one scan keeps from pass to pass: reusable buffers and the kept descriptors.
struct ProcessScanState {
  std::string stat, status, io;
  std::unordered_map<std::int32_t, KeptProcess> kept;
  std::size_t fds_kept = 0;
  // How many descriptors may be kept: the soft limit less a reserve, so the rest of the program
  // always has room. The first call raises the soft limit towards the hard one.
  std::size_t fd_budget = default_fd_budget();
  std::uint64_t pass = 0;
  // The /proc directory, kept like the processes' files: with no descriptor left to open it,
  // the processes already held are still listed and read.
  UniqueFd proc;
  std::string proc_path;
};

// Visits every process in ascending pid order, kernel threads and processes that ended during
// the pass (zombies included) left out. `refused` is set, with only pid filled (and the start when
// its stat could still be read, else 0), for a process whose files we may not read.
using ProcessVisit =
    std::function<void(const ProcessReading& reading, bool refused, ProcessHandle handle)>;
void scan_processes(const Roots& roots, ProcessScanState& state, const ProcessVisit& visit);

// Reads the identity texts through the handle of the visit, so a pid reused meanwhile cannot
// lend its texts to the process being described.
ProcessTexts read_process_texts(ProcessHandle handle, const ProcessReading& reading);

}  // namespace brevolin
