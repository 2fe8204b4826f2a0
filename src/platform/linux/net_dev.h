// /proc/net/dev: bytes received and sent per network interface since it came up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/machine_probes.h"
#include "platform/roots.h"

namespace brevolin {

struct InterfaceCounters {
  std::string name;
  std::uint64_t rx_bytes = 0, tx_bytes = 0;
};

std::vector<InterfaceCounters> parse_net_dev(std::string_view text);

// One interface that counts towards the machine's traffic, as listed now.
struct CountedInterface {
  std::string name;
  NetDeviceReading reading;
};

// The interfaces whose bytes cross the machine's links, each once: the physical ones (a
// `device` behind /sys/class/net/<if>) when any is listed; otherwise, as in a container, every
// one that is neither loopback (IFF_LOOPBACK, or "lo" when the flags cannot be read), nor a
// mirror (ifb), nor a bridge or bond. None when /proc/net/dev is unreadable.
// `kinds` remembers each name's kind while the name stays listed.
std::optional<std::vector<CountedInterface>> read_counted_interfaces(const Roots& roots,
                                                                     LinkKinds* kinds = nullptr);

}  // namespace brevolin
