/*
 * Turns the text of /proc/stat into per-processor tick counters and the boot time. read_proc_stat
 * reads the file under the given proc root, and parse_proc_stat walks the text line by line. Lines
 * that do not match are skipped rather than failing the whole parse.
 */
#include "platform/linux/proc_stat.h"

#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"

namespace brevolin {

using namespace linux_fs;

ProcStat parse_proc_stat(std::string_view text) {
  ProcStat out;
  std::string_view line;
  while (next_line(text, line)) {
    std::string_view name;
    if (!next_field(line, name)) continue;
    // The three-letter "cpu" total line fails the size test. Only "cpuN" lines are taken: "cpu3 …"
    // gives cpu = 3.
    if (name.size() > 3 && name.substr(0, 3) == "cpu") {
      auto n = to_u64(name.substr(3));
      // A suffix that is not a number, or that does not fit 32 bits, drops the line.
      if (!n || *n > UINT32_MAX) continue;
      CpuTimes t;
      t.cpu = static_cast<std::uint32_t>(*n);
      std::uint64_t* slots[] = {&t.user,   &t.nice, &t.system,  &t.idle,
                                &t.iowait, &t.irq,  &t.softirq, &t.steal};
      bool ok = true;
      std::size_t got = 0;
      std::string_view f;
      // Fields fill the slots in order. A short line stops early and leaves the rest at 0.
      for (auto* slot : slots) {
        if (!next_field(line, f)) break;
        auto v = to_u64(f);
        if (!v) {
          ok = false;
          break;
        }
        *slot = *v;
        ++got;
      }
      // At least user, nice, system and idle are needed. A non-number among the first eight fields
      // drops the whole line.
      if (ok && got >= 4) out.cores.push_back(t);
    } else if (name == "btime") {
      std::string_view f;
      // A missing or non-numeric value leaves btime empty.
      if (next_field(line, f)) out.btime = to_u64(f);
    }
  }
  return out;
}

std::optional<ProcStat> read_proc_stat(const Roots& roots) {
  auto text = read_small_file(roots.proc + "/stat");
  if (!text) return std::nullopt;
  return parse_proc_stat(*text);
}

}  // namespace brevolin
