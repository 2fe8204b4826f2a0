// /proc/stat: per-processor time counters and the boot time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

// One "cpuN" line in clock ticks; fields the kernel does not print (older kernels) read as 0.
struct CpuTimes {
  std::uint32_t cpu = 0;
  std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                steal = 0;
};

struct ProcStat {
  std::vector<CpuTimes> cores;  // in the kernel's order; offline processors are missing
  std::optional<std::uint64_t> btime;
};

ProcStat parse_proc_stat(std::string_view text);
std::optional<ProcStat> read_proc_stat(const Roots& roots);

}  // namespace brevolin
