#include "platform/linux/tcp_socket_counters.h"

#include "platform/linux/sock_diag.h"
#include "platform/tcp_traffic.h"
#include "util/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace brevolin::linux_platform {
namespace {

struct Dir {
  DIR* d;
  explicit Dir(DIR* p) : d(p) {}
  ~Dir() {
    if (d) ::closedir(d);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
};

// Copies a counter out of a tcp_info attribute only when the kernel's struct is long enough to
// hold it: older kernels send a shorter struct.
std::optional<std::uint64_t> info_field(const unsigned char* data, std::size_t len,
                                        std::size_t offset) {
  if (offset + sizeof(std::uint64_t) > len) return std::nullopt;
  std::uint64_t v;
  std::memcpy(&v, data + offset, sizeof v);
  return v;
}

// Listening sockets move no bytes, and time-wait and half-open ones belong to no descriptor
// (bit n stands for the kernel's TCP state n: 3 SYN_RECV, 6 TIME_WAIT, 10 LISTEN, 12 NEW_SYN_RECV).
constexpr unsigned kTrafficStates = ~((1u << 3) | (1u << 6) | (1u << 10) | (1u << 12));

bool dump_family(int sock, int family, std::vector<TcpTraffic>& out) {
  const auto each = [&](const inet_diag_msg& diag, const unsigned char* attrs, std::size_t len) {
    if (is_loopback_address(diag.idiag_family, diag.id.idiag_dst)) return;
    TcpTraffic t;
    t.inode = diag.idiag_inode;
    int attr_len = static_cast<int>(len);
    for (auto* a = reinterpret_cast<const rtattr*>(attrs); RTA_OK(a, attr_len);
         a = RTA_NEXT(a, attr_len)) {
      if (a->rta_type != INET_DIAG_INFO) continue;
      auto* data = static_cast<const unsigned char*>(RTA_DATA(a));
      std::size_t dlen = RTA_PAYLOAD(a);
      t.received = info_field(data, dlen, offsetof(tcp_info, tcpi_bytes_received)).value_or(0);
      // bytes_sent came later than bytes_acked; what was acknowledged is the next best count.
      auto sent = info_field(data, dlen, offsetof(tcp_info, tcpi_bytes_sent));
      if (!sent) sent = info_field(data, dlen, offsetof(tcp_info, tcpi_bytes_acked));
      t.sent = sent.value_or(0);
    }
    if (t.inode != 0) out.push_back(t);
  };
  // Loopback traffic is never counted, and a machine can hold thousands of such connections
  // (browsers and databases talking to local servers): the kernel leaves them out itself, so
  // it neither fills nor copies their counters. A kernel that refuses the filter gets a plain
  // dump, filtered here.
  const std::size_t before = out.size();
  if (sock_diag_dump_filtered(sock, family, kTrafficStates, 1 << (INET_DIAG_INFO - 1), each,
                              non_loopback_peer_filter(family)))
    return true;
  out.resize(before);
  return family != AF_UNSPEC &&
         sock_diag_dump(sock, family, kTrafficStates, 1 << (INET_DIAG_INFO - 1), each);
}

}  // namespace

bool is_loopback_address(int family, const std::uint32_t addr[4]) {
  auto* b = reinterpret_cast<const unsigned char*>(addr);
  if (family == AF_INET) return b[0] == 127;
  if (family != AF_INET6) return false;
  static const unsigned char v6_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(b, v6_loopback, 16) == 0) return true;
  // IPv4-mapped loopback (::ffff:127.x.x.x)
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(b, mapped, 12) == 0 && b[12] == 127;
}

std::optional<std::vector<TcpTraffic>> read_tcp_traffic() {
  UniqueFd sock(open_sock_diag());
  if (!sock) return std::nullopt;
  std::vector<TcpTraffic> out;
  // Both families in one walk of the kernel's table, which costs as much as its size whatever
  // it holds; one walk per family where the kernel no longer takes the older request.
  if (dump_family(sock.get(), AF_UNSPEC, out)) return out;
  out.clear();
  bool v4 = dump_family(sock.get(), AF_INET, out);
  bool v6 = dump_family(sock.get(), AF_INET6, out);
  if (!v4 && !v6) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> parse_socket_link(std::string_view link) {
  constexpr std::string_view prefix = "socket:[";
  if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix ||
      link.back() != ']')
    return std::nullopt;
  auto digits = link.substr(prefix.size(), link.size() - prefix.size() - 1);
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::unordered_map<std::uint64_t, std::uint32_t> socket_owners(
    const std::string& proc_root, const std::unordered_set<std::uint64_t>& wanted) {
  std::unordered_map<std::uint64_t, std::uint32_t> owners;
  if (wanted.empty()) return owners;
  UniqueFd proc(::open(proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc) return owners;
  Dir procdir(::fdopendir(::dup(proc.get())));
  if (!procdir.d) return owners;
  char link[64];
  while (dirent* e = ::readdir(procdir.d)) {
    std::uint32_t pid = 0;
    std::string_view name(e->d_name);
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || p != name.data() + name.size()) continue;
    std::string fd_path = std::string(name) + "/fd";
    int fdir = ::openat(proc.get(), fd_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdir < 0) continue;  // gone, or another user's
    Dir fds(::fdopendir(fdir));
    if (!fds.d) {
      ::close(fdir);
      continue;
    }
    while (dirent* f = ::readdir(fds.d)) {
      if (f->d_name[0] == '.') continue;
      ssize_t n = ::readlinkat(fdir, f->d_name, link, sizeof link);
      if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) continue;
      auto inode = parse_socket_link(std::string_view(link, static_cast<std::size_t>(n)));
      if (!inode || !wanted.count(*inode)) continue;
      auto [it, inserted] = owners.emplace(*inode, pid);
      if (!inserted) it->second = std::min(it->second, pid);
    }
  }
  return owners;
}

void place_sockets(const std::unordered_set<std::uint64_t>& wanted, SocketOwners& owners,
                   const std::string& proc_root) {
  std::erase_if(owners.by_inode, [&](const auto& e) { return !wanted.count(e.first); });

  // A socket no walk found may have been in flight between two processes; look again now and
  // then rather than never.
  constexpr std::uint32_t kRecheckUnplaced = 10;
  owners.reads_since_walk += 1;
  bool walk = false;
  std::unordered_map<std::uint32_t, bool> alive;
  for (const std::uint64_t inode : wanted) {
    const auto it = owners.by_inode.find(inode);
    if (it == owners.by_inode.end()) {
      walk = true;
    } else if (!it->second) {
      walk = owners.reads_since_walk >= kRecheckUnplaced;
    } else {
      auto [a, fresh] = alive.try_emplace(*it->second, true);
      if (fresh)
        a->second = ::access((proc_root + "/" + std::to_string(*it->second)).c_str(), F_OK) == 0;
      walk = !a->second;  // its holder ended: the socket may live on in a child
    }
    if (walk) break;
  }
  if (walk) {
    const auto found = socket_owners(proc_root, wanted);
    owners.by_inode.clear();
    for (const std::uint64_t inode : wanted) {
      const auto f = found.find(inode);
      owners.by_inode[inode] =
          f == found.end() ? std::nullopt : std::optional<std::uint32_t>(f->second);
    }
    owners.reads_since_walk = 0;
  }
}

ByteTotals charge_sockets(const std::vector<TcpTraffic>& sockets, SocketOwners& owners,
                          const std::string& proc_root) {
  // Sockets nothing was moved over yet are left alone: most are idle, and placing them would
  // cost a walk each time one opens.
  std::unordered_set<std::uint64_t> wanted;
  for (const auto& s : sockets)
    if (s.received || s.sent) wanted.insert(s.inode);
  place_sockets(wanted, owners, proc_root);

  ByteTotals totals;
  std::unordered_set<std::uint64_t> counted;
  for (const auto& s : sockets) {
    if (!wanted.count(s.inode) || !counted.insert(s.inode).second) continue;
    const auto owner = owners.by_inode.find(s.inode);
    if (owner == owners.by_inode.end() || !owner->second) continue;
    auto& t = totals[*owner->second];
    t.first += s.received;
    t.second += s.sent;
  }
  return totals;
}

}  // namespace brevolin::linux_platform

namespace brevolin {

std::optional<TcpByteTotals> read_tcp_byte_totals(const Roots& roots, SocketOwners& owners) {
  auto sockets = linux_platform::read_tcp_traffic();
  if (!sockets) return std::nullopt;
  TcpByteTotals out;
  out.taken_at = UptimeClock::now();
  out.by_pid = linux_platform::charge_sockets(*sockets, owners, roots.proc);
  return out;
}

}  // namespace brevolin
