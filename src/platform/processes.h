// The running processes as the kernel shows them: pids, executable paths, start times and one
// reading of a process's changing figures. Each call takes the Roots it reads through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

// When the machine booted and how long a clock tick is: the two facts that turn a process's
// start in ticks into seconds since the epoch.
struct BootClock {
  std::uint64_t boot_time = 0;       // btime of <proc>/stat, seconds since the epoch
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

// Start time of a live process; none when it ended (or is a kernel thread).
std::optional<std::uint64_t> process_start_time(const Roots& roots, std::int32_t pid);

// What a full sample reads of every process on every pass.
struct ProcessReading {
  std::int32_t pid = 0;
  std::int32_t ppid = 0;
  std::uint32_t uid = 0;  // effective
  std::uint64_t start_time = 0;
  std::uint64_t memory_bytes = 0;  // anonymous + shared memory + swap
  std::uint64_t cpu_ns = 0;        // user + system
  bool has_io = false;             // the io counters are another user's secret
  std::uint64_t read_bytes = 0;
  std::uint64_t write_bytes = 0;
  std::string comm;  // the kernel's short name, raw bytes
};

// What never changes during a process's life, read once per process.
struct ProcessTexts {
  std::string name;  // file name of the executable, else the kernel's name
  std::string command;
  std::optional<std::string> path;
  std::optional<std::string> cwd;
  std::optional<std::string> cgroup;  // the unified-hierarchy path, "/user.slice/…"
};

// The open /proc/<pid> of the process being visited; valid only inside the visit.
struct ProcessHandle {
  int dirfd = -1;
};

// Reusable buffers of a scan, so a pass does not allocate per process.
struct ProcessScanBuffers {
  std::string stat, status, io;
};

// Visits every process in ascending pid order, kernel threads and processes that ended during
// the pass left out. `refused` is set, with only pid filled, for a process whose files we may
// not read.
using ProcessVisit =
    std::function<void(const ProcessReading& reading, bool refused, ProcessHandle handle)>;
void scan_processes(const Roots& roots, ProcessScanBuffers& buffers, const ProcessVisit& visit);

// Reads the identity texts through the handle of the visit, so a pid reused meanwhile cannot
// lend its texts to the process being described.
ProcessTexts read_process_texts(ProcessHandle handle, const ProcessReading& reading);

}  // namespace brevolin
