// /proc/net/tcp and tcp6: one line per socket, local address and port in hex, state in hex, the
// owner's uid and the socket inode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/tcp_sockets.h"

namespace brevolin {

// Adds every socket of the text with a local port other than 0 to out. family is AF_INET for
// tcp and AF_INET6 for tcp6. Lines that do not parse are skipped.
void parse_proc_net_tcp(std::string_view text, std::uint32_t family, NamespaceSockets& out);

// The same for the table read from `fd` a slice at a time, at most `cap` bytes of it; false, and
// nothing added, when it could not be read. Under a flood of connections the kernel lists
// thousands of closing sockets that are never kept: read whole, the text would be megabytes held
// at once by whichever thread asked, and its allocator would keep the pages.
bool read_proc_net_tcp(int fd, std::uint32_t family, std::size_t cap, NamespaceSockets& out);

}  // namespace brevolin
