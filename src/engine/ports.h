// Which TCP ports a process listens on, with the established connections each carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/frame.h"
#include "platform/tcp_sockets.h"

namespace brevolin {

// Listening ports of a process's sockets, ascending, each once (IPv4 and IPv6 on one port are
// one row), with the count of established sockets of either family on that port.
std::vector<PortUse> listening_ports(std::span<const TcpSocket> sockets);

// Adds the ports of one more process to a list sorted by port: a port already there keeps the
// first process's figures.
void merge_ports(std::vector<PortUse>& into, std::span<const PortUse> more);

// The ports of pid in the snapshot; empty when it listens on nothing or cannot be inspected.
std::vector<PortUse> process_tcp_ports(TcpSnapshot& snapshot, std::int32_t pid);

}  // namespace brevolin
