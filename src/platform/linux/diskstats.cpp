/*
 * Parses /proc/diskstats into per-disk sector counts. Only disks with a "device" entry in their
 * sysfs block folder are kept, and that answer is remembered per name between reads in a
 * CountedDevices cache. Each kept disk carries its diskseq as its identity, so a disk attached
 * again can be told from the one before.
 */
#include "platform/linux/diskstats.h"

#include "platform/linux/counted_devices.h"
#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"

namespace brevolin {

using namespace linux_fs;

std::vector<DiskCounters> parse_diskstats(std::string_view text) {
  std::vector<DiskCounters> out;
  std::string_view line;
  while (next_line(text, line)) {
    // major minor name reads merged sectors_read ms writes merged sectors_written ...
    std::string_view f[10];
    int n = 0;
    while (n < 10 && next_field(line, f[n])) ++n;
    // Lines with fewer than ten fields are skipped. Fields 5 and 9 are sectors read and sectors
    // written.
    if (n < 10) continue;
    auto rd = to_u64(f[5]);
    auto wr = to_u64(f[9]);
    if (!rd || !wr) continue;
    out.push_back({std::string(f[2]), *rd, *wr});
  }
  return out;
}

std::optional<std::vector<CountedDisk>> read_counted_disks(const Roots& roots,
                                                           CountedDevices* counted) {
  auto text = read_small_file(roots.proc + "/diskstats");
  if (!text) return std::nullopt;
  const auto sys_dir = [&](const std::string& name) {
    std::string sys_name = name;
    for (char& c : sys_name) {
      if (c == '/') c = '!';  // how sysfs spells "cciss/c0d0"
    }
    return roots.sys + "/block/" + sys_name;
  };
  CountedDevices seen;
  std::vector<CountedDisk> out;
  for (auto& d : parse_diskstats(*text)) {
    // The sysfs check runs only for names the previous read did not see. Names without a "device"
    // entry are left out of the list.
    if (!counted_device(d.name, counted, seen, [&] { return exists(sys_dir(d.name) + "/device"); }))
      continue;
    // New for every disk the kernel attaches, so a stick plugged back in is another disk.
    auto seq = read_i64(sys_dir(d.name) + "/diskseq");
    out.push_back({std::move(d.name),
                   {seq && *seq > 0 ? static_cast<std::uint64_t>(*seq) : 0, d.sectors_read,
                    d.sectors_written}});
  }
  // Replacing the cache with seen forgets disks that went away. A null counted means nothing is
  // cached and every name is checked each time.
  if (counted) *counted = std::move(seen);
  return out;
}

}  // namespace brevolin
