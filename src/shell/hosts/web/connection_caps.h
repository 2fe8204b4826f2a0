// How many connections the web host holds at once, in all and for each peer (a local user), so
// that one user's connections can never take every place, and other users together can never
// take the program's own user's places: only that user can hold the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace brevolin {

// A peer the kernel would not name shares one place of its own among the other users.
inline constexpr std::int64_t kUnknownPeer = -1;

struct ConnectionCaps {
  std::size_t per_peer = 256;
  std::size_t total = 1024;
};

class ConnectionCounts {
 public:
  // `own` is the program's own user: it keeps `per_peer` places whatever the others hold, and
  // the others share the rest of the total.
  ConnectionCounts(ConnectionCaps caps, std::int64_t own) : caps_(caps), own_(own) {}

  // Counts the connection when there is room for it; false (and nothing counted) otherwise.
  bool admit(std::int64_t peer);
  void release(std::int64_t peer);
  std::size_t total() const { return total_; }
  std::size_t of(std::int64_t peer) const;

 private:
  ConnectionCaps caps_;
  std::int64_t own_;
  std::unordered_map<std::int64_t, std::size_t> by_peer_;
  std::size_t total_ = 0;
};

// The caps for a descriptor limit: connections may take at most half of it.
ConnectionCaps connection_caps_for(std::size_t descriptor_limit);

}  // namespace brevolin
