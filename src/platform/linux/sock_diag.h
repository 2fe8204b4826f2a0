// One dump of the kernel's TCP sockets over netlink sock_diag, for our own network namespace.
#pragma once

#include <linux/inet_diag.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace brevolin::linux_platform {

// Calls each with every socket of the family whose state is in `states` (a bit per TCP state),
// with the attributes asked for by `extensions` (bits of INET_DIAG_*), then reports whether the
// dump ran to its end.
using SockDiagVisit =
    std::function<void(const inet_diag_msg& msg, const unsigned char* attrs, std::size_t len)>;
// With `local_ports`, the kernel itself leaves out every socket whose local port is not one of
// them, so a dump of the connections to a few listening ports costs no more than their number.
bool sock_diag_dump(int netlink_socket, int family, unsigned states, unsigned extensions,
                    const SockDiagVisit& each, std::span<const std::uint16_t> local_ports = {});

// The same dump with a filter program of the kernel's bytecode (none when empty). AF_UNSPEC
// dumps IPv4 and IPv6 sockets together in one walk of the kernel's table.
bool sock_diag_dump_filtered(int netlink_socket, int family, unsigned states, unsigned extensions,
                             const SockDiagVisit& each, std::span<const unsigned char> bytecode);

// The filter program for "local port is one of `ports`" in the kernel's bytecode: each test
// jumps to a JMP that ends the program (accept) or falls through to the next test; the last
// test's failure jumps past the end (reject). Every op lies on the path of "yes" jumps, as the
// kernel's check of the program wants.
std::vector<unsigned char> local_port_filter(std::span<const std::uint16_t> ports);

// The filter program for "the peer is not this machine's loopback": 127.0.0.0/8, and for an
// IPv6 or AF_UNSPEC dump also ::1 and 127.0.0.0/8 mapped into IPv6. Each match falls through to a
// JMP that rejects; a miss jumps over it.
std::vector<unsigned char> non_loopback_peer_filter(int family);

// A netlink socket for sock_diag with a receive time limit; -1 when it cannot be made.
int open_sock_diag();

}  // namespace brevolin::linux_platform
