// Who is at the other end of a loopback TCP connection: every local user connects from the same
// address, so the owner of the peer's socket is what tells them apart.
#pragma once

#include <cstdint>
#include <optional>

#include "util/unique_fd.h"

namespace brevolin {

// A socket to ask the kernel on, kept for many questions: opening one for each connection costs
// more than the question. Invalid when the kernel offers no socket diagnostics.
UniqueFd open_peer_uid_socket();

// The uid owning the IPv4 socket at `peer_address`:`peer_port` (host byte order) that is
// connected to our `our_port` at 127.0.0.1, asked on `diag` (from open_peer_uid_socket). None
// when the kernel does not say (the peer is gone already, or no socket diagnostics).
std::optional<std::uint32_t> loopback_peer_uid(int diag, std::uint32_t peer_address,
                                               std::uint16_t peer_port, std::uint16_t our_port);

}  // namespace brevolin
