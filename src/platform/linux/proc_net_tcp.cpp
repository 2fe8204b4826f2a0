#include "platform/linux/proc_net_tcp.h"

#include <charconv>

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

}  // namespace brevolin
