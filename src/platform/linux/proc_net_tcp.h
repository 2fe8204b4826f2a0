// /proc/net/tcp and tcp6: one line per socket, local address and port in hex, state in hex, the
// owner's uid and the socket inode.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/tcp_sockets.h"

namespace brevolin {

// Adds every socket of the text with a local port other than 0 to out. family is AF_INET for
// tcp and AF_INET6 for tcp6. Lines that do not parse are skipped.
void parse_proc_net_tcp(std::string_view text, std::uint32_t family, NamespaceSockets& out);

}  // namespace brevolin
