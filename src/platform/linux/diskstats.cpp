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
    if (n < 10) continue;
    auto rd = to_u64(f[5]);
    auto wr = to_u64(f[9]);
    if (!rd || !wr) continue;
    out.push_back({std::string(f[2]), *rd, *wr});
  }
  return out;
}

std::optional<DiskTotals> read_disk_totals(const Roots& roots,
                                           std::unordered_map<std::string, bool>* counted) {
  auto text = read_small_file(roots.proc + "/diskstats");
  if (!text) return std::nullopt;
  DiskTotals t;
  const auto is_disk = [&](const std::string& name) {
    std::string sys_name = name;
    for (char& c : sys_name) {
      if (c == '/') c = '!';  // how sysfs spells "cciss/c0d0"
    }
    return exists(roots.sys + "/block/" + sys_name + "/device");
  };
  std::unordered_map<std::string, bool> seen;
  for (auto& d : parse_diskstats(*text)) {
    if (!counted_device(d.name, counted, seen, [&] { return is_disk(d.name); })) continue;
    t.read_bytes += d.sectors_read * 512;
    t.write_bytes += d.sectors_written * 512;
  }
  if (counted) *counted = std::move(seen);
  return t;
}

}  // namespace brevolin
