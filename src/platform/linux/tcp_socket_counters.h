// TCP sockets of the machine with their byte counters, from one netlink sock_diag dump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/net_rates.h"

namespace brevolin::linux_platform {

struct TcpTraffic {
  std::uint64_t inode = 0;
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
};

// The sockets that can carry traffic and whose peer is not this machine's loopback. None when
// the kernel's socket table cannot be asked at all.
std::optional<std::vector<TcpTraffic>> read_tcp_traffic();

bool is_loopback_address(int family, const std::uint32_t addr[4]);

// Maps each wanted socket inode to the lowest pid holding it, from /proc/<pid>/fd links.
std::unordered_map<std::uint64_t, std::uint32_t> socket_owners(
    const std::string& proc_root, const std::unordered_set<std::uint64_t>& wanted);

// Places each wanted socket with its lowest-pid holder in `owners`, walking the descriptor
// tables under `proc_root` only when a socket appears that no walk placed yet, a holder ended,
// or (now and then) for a socket no walk could place; forgets sockets no longer wanted.
void place_sockets(const std::unordered_set<std::uint64_t>& wanted, SocketOwners& owners,
                   const std::string& proc_root);

// Sums the sockets' counters per owning process, placing sockets through `owners` and walking
// the descriptor tables under `proc_root` only when it must.
ByteTotals charge_sockets(const std::vector<TcpTraffic>& sockets, SocketOwners& owners,
                          const std::string& proc_root);

// "socket:[12345]" → 12345
std::optional<std::uint64_t> parse_socket_link(std::string_view link);

}  // namespace brevolin::linux_platform
