// Bytes each process has moved over TCP, for the per-process network rates.
#pragma once

#include <optional>

#include "model/net_rates.h"
#include "platform/roots.h"

namespace brevolin {

struct TcpByteTotals {
  ByteTotals by_pid;                 // pid → (bytes received, bytes sent)
  UptimeClock::time_point taken_at;  // when the kernel's socket table was read
};

// The byte counters of the machine's TCP sockets summed per owning process. Traffic with a
// loopback peer is left out and a socket shared by several processes counts once. None when
// the socket table cannot be read at all. `owners` carries what earlier reads learnt of which
// process holds which socket.
std::optional<TcpByteTotals> read_tcp_byte_totals(const Roots& roots, SocketOwners& owners);

}  // namespace brevolin
