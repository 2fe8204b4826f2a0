/*
 * Tracks open connections per peer and in total against the caps, keeping a share for the
 * program's own user.
 */
#include "shell/hosts/web/connection_caps.h"

#include <algorithm>

namespace brevolin {

bool ConnectionCounts::admit(std::int64_t peer) {
  const std::size_t own = of(own_);
  const std::size_t kept = std::min(caps_.per_peer, caps_.total);
  // The own user may hold up to kept; others share the rest: with total 64 and per_peer 16, others
  // stop at 48 together or 16 each.
  if (peer == own_ ? own >= kept : total_ - own >= caps_.total - kept || of(peer) >= caps_.per_peer)
    return false;
  ++by_peer_[peer];
  ++total_;
  return true;
}

void ConnectionCounts::release(std::int64_t peer) {
  auto it = by_peer_.find(peer);
  if (it == by_peer_.end() || it->second == 0) return;
  if (--it->second == 0) by_peer_.erase(it);
  --total_;
}

std::size_t ConnectionCounts::of(std::int64_t peer) const {
  auto it = by_peer_.find(peer);
  return it == by_peer_.end() ? 0 : it->second;
}

ConnectionCaps connection_caps_for(std::size_t descriptor_limit) {
  ConnectionCaps caps;
  // Half the descriptor limit, at least 16.
  caps.total = std::clamp<std::size_t>(descriptor_limit / 2, 16, caps.total);
  caps.per_peer = std::min(caps.per_peer, caps.total / 2);
  return caps;
}

}  // namespace brevolin
