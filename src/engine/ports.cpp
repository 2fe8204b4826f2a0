/*
 * Turns a process's TCP sockets into its sorted listening ports with their connection counts, and
 * merges such lists across processes while keeping them sorted.
 */
#include "engine/ports.h"

#include <algorithm>

namespace brevolin {

std::vector<PortUse> listening_ports(std::span<const TcpSocket> sockets) {
  std::vector<std::uint16_t> ports;
  // Sockets on port 0 are ignored.
  for (const TcpSocket& s : sockets)
    if (s.listening && s.port != 0) ports.push_back(s.port);
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());

  std::vector<PortUse> out;
  out.reserve(ports.size());
  for (std::uint16_t port : ports) {
    PortUse use{port, 0};
    // Established sockets are matched by port number alone. So v4 and v6 listeners on :3000 plus
    // two established sockets give one row, {3000, 2}.
    for (const TcpSocket& s : sockets)
      if (s.port == port && s.established) ++use.connections;
    out.push_back(use);
  }
  return out;
}

void merge_ports(std::vector<PortUse>& into, std::span<const PortUse> more) {
  for (const PortUse& use : more) {
    // Needs into already sorted by port; lower_bound finds the slot, and a port already present is
    // left unchanged.
    auto at = std::lower_bound(into.begin(), into.end(), use.port,
                               [](const PortUse& a, std::uint16_t port) { return a.port < port; });
    if (at == into.end() || at->port != use.port) into.insert(at, use);
  }
}

std::vector<PortUse> process_tcp_ports(TcpSnapshot& snapshot, std::int32_t pid) {
  const std::vector<TcpSocket> sockets = process_tcp_sockets(snapshot, pid);
  return listening_ports(sockets);
}

}  // namespace brevolin
