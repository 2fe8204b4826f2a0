// /proc/net/dev: bytes received and sent per network interface since it came up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct InterfaceCounters {
  std::string name;
  std::uint64_t rx_bytes = 0, tx_bytes = 0;
};

std::vector<InterfaceCounters> parse_net_dev(std::string_view text);

struct NetTotals {
  std::uint64_t in_bytes = 0, out_bytes = 0;
};

// Over every interface but loopback ones (IFF_LOOPBACK in /sys/class/net/<if>/flags; "lo"
// when the flags cannot be read). None when the file is unreadable.
// `counted` (when given) remembers each name's answer while the name stays listed.
std::optional<NetTotals> read_net_totals(const Roots& roots,
                                         std::unordered_map<std::string, bool>* counted = nullptr);

}  // namespace brevolin
