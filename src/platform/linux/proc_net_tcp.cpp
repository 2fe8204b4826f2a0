#include "platform/linux/proc_net_tcp.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/linux/text_scan.h"

namespace brevolin {
namespace {

// Kernel TCP states (include/net/tcp_states.h); not the numbering of other systems.
constexpr unsigned kEstablished = 0x01;
constexpr unsigned kListen = 0x0A;

std::string_view next_field(std::string_view& line) {
  std::string_view f;
  return linux_fs::next_field(line, f) ? f : std::string_view{};
}

template <typename T>
bool parse_whole(std::string_view s, T& v, int base) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  return ec == std::errc{} && end == s.data() + s.size();
}

}  // namespace

void parse_proc_net_tcp(std::string_view text, std::uint32_t family, NamespaceSockets& out) {
  std::string_view line;
  while (linux_fs::next_line(text, line)) {
    const std::string_view slot = next_field(line);
    if (slot.empty() || slot.back() != ':') continue;  // the header line, or junk
    const std::string_view local = next_field(line);
    next_field(line);  // remote address
    const std::string_view state = next_field(line);
    for (int skip = 0; skip < 3; ++skip) next_field(line);  // queues, timer, retransmits
    const std::string_view uid_text = next_field(line);
    next_field(line);  // timeout
    const std::string_view inode_text = next_field(line);

    const auto colon = local.rfind(':');
    unsigned port = 0, st = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
    if (colon == std::string_view::npos || !parse_whole(local.substr(colon + 1), port, 16) ||
        port > 0xFFFF || !parse_whole(state, st, 16) || !parse_whole(inode_text, inode, 10) ||
        !parse_whole(uid_text, uid, 10))
      continue;
    if (port == 0 || inode == 0) continue;  // unbound, or TIME_WAIT with no socket behind it
    TcpSocket s;
    s.family = family;
    s.port = static_cast<std::uint16_t>(port);
    s.listening = st == kListen;
    s.established = st == kEstablished;
    s.uid = uid;
    out.any_listening = out.any_listening || s.listening;
    out.by_inode[inode] = s;
  }
}

bool read_proc_net_tcp(int fd, std::uint32_t family, std::size_t cap, NamespaceSockets& out) {
  // A line is about 150 bytes (tcp6 about 180): a slice holds hundreds of them.
  constexpr std::size_t kSlice = 32 * 1024;
  char slice[kSlice];
  NamespaceSockets read;
  std::size_t kept = 0;  // the start of a line the last slice cut, moved to the front
  std::size_t total = 0;
  while (total < cap) {
    const std::size_t want = std::min(kSlice - kept, cap - total);
    const ssize_t n = ::read(fd, slice + kept, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    const std::string_view text(slice, kept + static_cast<std::size_t>(n));
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
      // No whole line in a full slice: no line of the table is that long; it is skipped.
      kept = text.size() < kSlice ? text.size() : 0;
      continue;
    }
    parse_proc_net_tcp(text.substr(0, end + 1), family, read);
    kept = text.size() - (end + 1);
    std::memmove(slice, slice + end + 1, kept);
  }
  parse_proc_net_tcp(std::string_view(slice, kept), family, read);
  out.any_listening = out.any_listening || read.any_listening;
  for (const auto& [inode, s] : read.by_inode) out.by_inode[inode] = s;
  return true;
}

}  // namespace brevolin
