// One dump of the kernel's TCP sockets over netlink sock_diag, for our own network namespace.
#pragma once

#include <linux/inet_diag.h>

#include <cstddef>
#include <functional>

namespace brevolin::linux_platform {

// Calls each with every socket of the family whose state is in `states` (a bit per TCP state),
// with the attributes asked for by `extensions` (bits of INET_DIAG_*), then reports whether the
// dump ran to its end.
using SockDiagVisit =
    std::function<void(const inet_diag_msg& msg, const unsigned char* attrs, std::size_t len)>;
bool sock_diag_dump(int netlink_socket, int family, unsigned states, unsigned extensions,
                    const SockDiagVisit& each);

// A netlink socket for sock_diag with a receive time limit; -1 when it cannot be made.
int open_sock_diag();

}  // namespace brevolin::linux_platform
