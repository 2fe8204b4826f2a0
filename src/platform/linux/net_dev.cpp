/*
 * Parses /proc/net/dev into per-interface byte counters and picks which interfaces count toward
 * the machine's traffic. read_counted_interfaces has counted_device classify each listed name,
 * passing it the caller's LinkKinds and a lambda that probes sysfs through link_kind. The kinds
 * seen in this pass then replace the caller's map. Only interfaces of the chosen kind are
 * returned, each with its ifindex.
 */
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
    // rx is the first field after the colon and tx the ninth: eight receive columns come before
    // the transmit bytes.
    for (int i = 0; i < 9 && next_field(rest, f); ++i) {
      if (i == 0) rx = to_u64(f);
      if (i == 8) tx = to_u64(f);
    }
    // The header lines and any line without a name or either counter are skipped.
    if (name.empty() || !rx || !tx) continue;
    out.push_back({std::string(name), *rx, *tx});
  }
  return out;
}

namespace {

LinkKind link_kind(const Roots& roots, const std::string& name) {
  const std::string dir = roots.sys + "/class/net/" + name;
  bool loopback = name == "lo";
  if (auto flags = read_value(dir + "/flags")) {
    char* end = nullptr;
    // flags is hex such as "0x1003", which base 16 accepts with its prefix; bit 0x8 is
    // IFF_LOOPBACK. Text that does not parse keeps the guess based on the name.
    unsigned long v = std::strtoul(flags->c_str(), &end, 16);
    if (end != flags->c_str()) loopback = (v & 0x8) != 0;
  }
  if (loopback) return LinkKind::loopback;
  // Order matters: a device-backed interface is physical before the ifb and bridge or bond tests
  // run.
  if (exists(dir + "/device")) return LinkKind::physical;
  // ifb has no attribute of its own in sysfs; its driver names it so.
  if (name.starts_with("ifb")) return LinkKind::mirror;
  if (exists(dir + "/bridge") || exists(dir + "/bonding")) return LinkKind::aggregate;
  return LinkKind::virtual_link;
}

}  // namespace

std::optional<std::vector<CountedInterface>> read_counted_interfaces(const Roots& roots,
                                                                     LinkKinds* kinds) {
  auto text = read_small_file(roots.proc + "/net/dev");
  if (!text) return std::nullopt;
  LinkKinds seen;
  std::vector<std::pair<InterfaceCounters, LinkKind>> listed;
  bool any_physical = false;
  for (auto& i : parse_net_dev(*text)) {
    const LinkKind kind =
        counted_device(i.name, kinds, seen, [&] { return link_kind(roots, i.name); });
    any_physical = any_physical || kind == LinkKind::physical;
    listed.emplace_back(std::move(i), kind);
  }
  if (kinds) *kinds = std::move(seen);
  // With eth0 physical, a bridge and a veth listed, only eth0 counts. In a container where eth0
  // has no device, it counts as a virtual link.
  const LinkKind counted = any_physical ? LinkKind::physical : LinkKind::virtual_link;
  std::vector<CountedInterface> out;
  for (auto& [i, kind] : listed) {
    if (kind != counted) continue;
    // A missing or non-positive ifindex is stored as 0.
    auto index = read_i64(roots.sys + "/class/net/" + i.name + "/ifindex");
    out.push_back(
        {std::move(i.name),
         {index && *index > 0 ? static_cast<std::uint64_t>(*index) : 0, i.rx_bytes, i.tx_bytes}});
  }
  return out;
}

}  // namespace brevolin
