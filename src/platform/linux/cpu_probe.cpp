// Processor load from /proc/stat and the load averages from /proc/loadavg.
#include "platform/linux/loadavg.h"
#include "platform/linux/proc_stat.h"
#include "platform/machine_probes.h"
#include "platform/probe_math.h"

namespace brevolin {

namespace {

std::vector<CoreTicks> core_ticks_from(const ProcStat& stat) {
  std::vector<CoreTicks> ticks;
  ticks.reserve(stat.cores.size());
  for (const CpuTimes& c : stat.cores) {
    // Interrupt and stolen time keep the core from user work, so they count as system; time
    // waiting for I/O is idle (guest time is already inside user and nice).
    ticks.push_back(
        {c.cpu, c.user, c.system + c.irq + c.softirq + c.steal, c.idle + c.iowait, c.nice});
  }
  return ticks;
}

}  // namespace

void read_cpu(const Roots& roots, CpuStats& out, std::vector<CoreTicks>& cpu_ticks) {
  auto stat = read_proc_stat(roots);
  if (!stat || stat->cores.empty()) {
    out.perCore.clear();
    out.user = out.system = out.total = 0;
    cpu_ticks.clear();
  } else {
    std::vector<CoreTicks> now = core_ticks_from(*stat);
    cpu_load_between(cpu_ticks, now, out);
    cpu_ticks = std::move(now);
  }
  out.load = read_loadavg(roots);
}

}  // namespace brevolin
