#include "platform/linux/net_dev.h"

#include "platform/linux/counted_devices.h"

#include <cstdlib>

#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

std::vector<InterfaceCounters> parse_net_dev(std::string_view text) {
  std::vector<InterfaceCounters> out;
  std::string_view line;
  while (next_line(text, line)) {
    // The name ends at the first ':' and may touch the numbers ("eth0:123").
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim_ascii_space(line.substr(0, colon));
    std::string_view rest = line.substr(colon + 1), f;
    std::optional<std::uint64_t> rx, tx;
    for (int i = 0; i < 9 && next_field(rest, f); ++i) {
      if (i == 0) rx = to_u64(f);
      if (i == 8) tx = to_u64(f);
    }
    if (name.empty() || !rx || !tx) continue;
    out.push_back({std::string(name), *rx, *tx});
  }
  return out;
}

namespace {

bool is_loopback(const Roots& roots, const std::string& name) {
  auto flags = read_value(roots.sys + "/class/net/" + name + "/flags");
  if (!flags) return name == "lo";
  char* end = nullptr;
  unsigned long v = std::strtoul(flags->c_str(), &end, 16);
  if (end == flags->c_str()) return name == "lo";
  return (v & 0x8) != 0;
}

}  // namespace

std::optional<NetTotals> read_net_totals(const Roots& roots,
                                         std::unordered_map<std::string, bool>* counted) {
  auto text = read_small_file(roots.proc + "/net/dev");
  if (!text) return std::nullopt;
  NetTotals t;
  std::unordered_map<std::string, bool> seen;
  for (auto& i : parse_net_dev(*text)) {
    if (!counted_device(i.name, counted, seen, [&] { return !is_loopback(roots, i.name); }))
      continue;
    t.in_bytes += i.rx_bytes;
    t.out_bytes += i.tx_bytes;
  }
  if (counted) *counted = std::move(seen);
  return t;
}

}  // namespace brevolin
