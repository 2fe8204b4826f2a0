/*
 * Reads /proc/meminfo into a MemInfo and sums the memory taken by zram devices. parse_meminfo
 * walks the lines and matches the name before each colon against a table of member pointers. It
 * writes the byte value into the matching optional. Names outside the table, and values that do
 * not parse, leave fields unset. read_zram_used lists the block devices and adds the third mm_stat
 * field of each one whose name starts with "zram".
 */
#include "platform/linux/meminfo.h"

#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

MemInfo parse_meminfo(std::string_view text) {
  MemInfo m;
  struct Key {
    std::string_view name;
    // A pointer to a member lets one loop fill whichever field the name selects.
    std::optional<std::uint64_t> MemInfo::*field;
  };
  static constexpr Key keys[] = {
      {"MemTotal", &MemInfo::mem_total},
      {"MemFree", &MemInfo::mem_free},
      {"MemAvailable", &MemInfo::mem_available},
      {"Buffers", &MemInfo::buffers},
      {"Cached", &MemInfo::cached},
      {"SwapTotal", &MemInfo::swap_total},
      {"SwapFree", &MemInfo::swap_free},
      {"AnonPages", &MemInfo::anon_pages},
      {"Shmem", &MemInfo::shmem},
      {"SReclaimable", &MemInfo::s_reclaimable},
      {"SUnreclaim", &MemInfo::s_unreclaim},
      {"KernelStack", &MemInfo::kernel_stack},
      {"PageTables", &MemInfo::page_tables},
      {"Zswap", &MemInfo::zswap},
  };
  std::string_view line;
  while (next_line(text, line)) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    for (const Key& k : keys) {
      if (k.name != name) continue;
      std::string_view rest = line.substr(colon + 1), number, unit;
      // A matching line with no number, or a non-numeric one, leaves the field unset. The inner
      // loop breaks because each name appears only once in the table.
      if (!next_field(rest, number)) break;
      auto v = to_u64(number);
      if (!v) break;
      // Only a "kB" unit scales the value; a line without a unit is stored as written. For
      // example, "MemTotal: 16318480 kB" becomes 16318480 * 1024 = 16710123520.
      bool kb = next_field(rest, unit) && unit == "kB";
      // A kB count past 2^54 cannot be real memory; refuse it rather than wrap.
      if (kb && *v > (UINT64_MAX >> 10)) break;
      // A name repeated later in the text overwrites the earlier value.
      m.*k.field = kb ? *v * 1024 : *v;
      break;
    }
  }
  return m;
}

std::optional<MemInfo> read_meminfo(const Roots& roots) {
  auto text = read_small_file(roots.proc + "/meminfo");
  if (!text) return std::nullopt;
  return parse_meminfo(*text);
}

std::optional<std::uint64_t> parse_zram_mm_stat(std::string_view text) {
  std::string_view f;
  // After three successful reads, f holds the third field. Fewer than three fields gives none.
  for (int i = 0; i < 3; ++i) {
    if (!next_field(text, f)) return std::nullopt;
  }
  return to_u64(trim_ascii_space(f));
}

std::uint64_t read_zram_used(const Roots& roots) {
  std::uint64_t total = 0;
  for (const auto& name : list_dir(roots.sys + "/block")) {
    // rfind at position 0 is a prefix test: "zram0" passes and "sda" is skipped.
    if (name.rfind("zram", 0) != 0) continue;
    auto text = read_small_file(roots.sys + "/block/" + name + "/mm_stat", 4096);
    if (!text) continue;
    // Unreadable or malformed devices are skipped, so the total covers only those that parsed.
    if (auto used = parse_zram_mm_stat(*text)) total += *used;
  }
  return total;
}

}  // namespace brevolin
