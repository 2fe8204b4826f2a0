#include "platform/tcp_sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/linux/proc_net_tcp.h"
#include "platform/linux/sock_diag.h"
#include "platform/linux/tcp_socket_counters.h"
#include "util/unique_fd.h"

namespace brevolin {
namespace {

constexpr std::size_t kTableCap = 64u << 20;

// TCP states as sock_diag numbers them (bit n stands for state n).
constexpr unsigned kEstablishedBit = 1u << 1;
constexpr unsigned kListenBit = 1u << 10;

// Our own namespace over netlink: only the sockets in `states`, and with `local_ports` only those
// on one of them. Both families in one walk of the kernel's table, which costs as much as the
// table's size whatever it holds; a walk per family where the kernel no longer takes that. False
// when netlink failed.
bool dump_own(NamespaceSockets& ns, unsigned states,
              std::span<const std::uint16_t> local_ports = {}) {
  UniqueFd sock(linux_platform::open_sock_diag());
  if (!sock) return false;
  const auto dump = [&](int family) {
    return linux_platform::sock_diag_dump(
        sock.get(), family, states, 0,
        [&](const inet_diag_msg& m, const unsigned char*, std::size_t) {
          const std::uint16_t port = ntohs(m.id.idiag_sport);
          if (port == 0 || m.idiag_inode == 0) return;
          TcpSocket s{m.idiag_family, port, m.idiag_state == 10, m.idiag_state == 1, m.idiag_uid};
          ns.any_listening = ns.any_listening || s.listening;
          ns.by_inode[m.idiag_inode] = s;
        },
        local_ports);
  };
  if (dump(AF_UNSPEC)) return true;
  const bool v4 = dump(AF_INET);
  return dump(AF_INET6) && v4;
}

// One table of /proc/net (or of a process's view of it), added to `ns`.
void read_table_at(int dir, const char* name, std::uint32_t family, NamespaceSockets& ns) {
  UniqueFd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd) read_proc_net_tcp(fd.get(), family, kTableCap, ns);
}

// Another namespace (or netlink refused): the process's own view of /proc/net, all at once.
void read_tables(NamespaceSockets& ns, int pid_dir) {
  read_table_at(pid_dir, "net/tcp", AF_INET, ns);
  read_table_at(pid_dir, "net/tcp6", AF_INET6, ns);
  ns.complete = true;
  ns.all_connections = true;
}

// The socket table of the process's network namespace; null when the namespace is hidden from
// us (another user's process, whose descriptors we could not read either).
NamespaceSockets* namespace_of(TcpSnapshot& snap, int pid_dir) {
  struct stat st {};
  if (::fstatat(pid_dir, "ns/net", &st, 0) != 0) return nullptr;
  auto [it, inserted] = snap.namespaces.try_emplace(st.st_ino);
  if (inserted) {
    NamespaceSockets& ns = it->second;
    if (st.st_ino != snap.own_namespace || !dump_own(ns, kListenBit)) {
      ns = NamespaceSockets{};
      read_tables(ns, pid_dir);
    }
  }
  return &it->second;
}

// Adds the established sockets once a process holds a listening one. Only connections to a
// listening port are ever counted, so the kernel is asked for just those: a machine with
// thousands of outgoing connections then costs a sample almost nothing.
void complete(NamespaceSockets& ns, int pid_dir) {
  if (ns.complete) return;
  ns.complete = true;
  std::vector<std::uint16_t> ports;
  for (const auto& [inode, s] : ns.by_inode)
    if (s.listening) ports.push_back(s.port);
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  if (!dump_own(ns, kEstablishedBit, ports)) read_tables(ns, pid_dir);
}

struct SocketFd {
  std::uint64_t inode = 0;
  std::string fd;  // the descriptor's name in the process's fd folder
};

// The sockets behind a process's descriptors, each once (a dup()ed descriptor is still one
// socket). Empty when the descriptors are not ours to read.
std::vector<SocketFd> socket_fds(int pid_dir) {
  std::vector<SocketFd> seen;
  const int fd_dir = ::openat(pid_dir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir < 0) return seen;  // another user's process: EACCES
  DIR* d = ::fdopendir(fd_dir);
  if (!d) {
    ::close(fd_dir);
    return seen;
  }
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char link[64];
    const ssize_t n = ::readlinkat(fd_dir, e->d_name, link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) continue;
    const auto parsed =
        linux_platform::parse_socket_link(std::string_view(link, static_cast<std::size_t>(n)));
    if (!parsed) continue;
    if (std::none_of(seen.begin(), seen.end(),
                     [&](const SocketFd& s) { return s.inode == *parsed; }))
      seen.push_back({*parsed, e->d_name});
  }
  ::closedir(d);
  return seen;
}

std::vector<std::uint64_t> socket_inodes(int pid_dir) {
  std::vector<std::uint64_t> out;
  for (SocketFd& s : socket_fds(pid_dir)) out.push_back(s.inode);
  return out;
}

// Whether the socket behind a descriptor may be a TCP one, by the protocol name the kernel gives
// every socket ("TCP", "TCPv6", "UNIX-STREAM", "UDP" …); true when it does not tell.
bool may_be_tcp(const std::string& fd_path) {
  char name[32];
  const ssize_t n = ::getxattr(fd_path.c_str(), "system.sockprotoname", name, sizeof name);
  return n <= 0 || std::string_view(name, static_cast<std::size_t>(n)).starts_with("TCP");
}

}  // namespace

TcpSnapshot make_tcp_snapshot(const Roots& roots) {
  TcpSnapshot snap{roots, {}, 0};
  struct stat st {};
  if (::stat((roots.proc + "/self/ns/net").c_str(), &st) == 0) snap.own_namespace = st.st_ino;
  return snap;
}

std::vector<TcpSocket> process_tcp_sockets(TcpSnapshot& snap, std::int32_t pid) {
  std::vector<TcpSocket> out;
  if (pid <= 0) return out;
  const std::string dir = snap.roots.proc + "/" + std::to_string(pid);
  UniqueFd pid_dir(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!pid_dir) return out;
  NamespaceSockets* ns = namespace_of(snap, pid_dir.get());
  if (!ns || !ns->any_listening) return out;  // nothing can be reported: skip the descriptor walk

  const std::vector<std::uint64_t> seen = socket_inodes(pid_dir.get());
  const auto listening = [&](std::uint64_t inode) {
    const auto it = ns->by_inode.find(inode);
    return it != ns->by_inode.end() && it->second.listening;
  };
  if (std::none_of(seen.begin(), seen.end(), listening)) return out;  // no row to report
  complete(*ns, pid_dir.get());
  for (const std::uint64_t inode : seen)
    if (const auto it = ns->by_inode.find(inode); it != ns->by_inode.end())
      out.push_back(it->second);
  return out;
}

bool holds_tcp_connection(TcpSnapshot& snap, std::int32_t pid) {
  if (pid <= 0) return false;
  const std::string dir = snap.roots.proc + "/" + std::to_string(pid);
  UniqueFd pid_dir(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!pid_dir) return false;
  const std::vector<SocketFd> sockets = socket_fds(pid_dir.get());
  if (sockets.empty()) return false;  // no socket at all: the table need not be read
  NamespaceSockets* ns = namespace_of(snap, pid_dir.get());
  if (!ns) return false;
  if (!ns->all_connections) {
    // Only a TCP socket that does not listen can carry a connection: a server that nobody is
    // connected to holds none, and is answered without walking the whole connection table.
    const auto may_connect = [&](const SocketFd& s) {
      const auto it = ns->by_inode.find(s.inode);
      return !(it != ns->by_inode.end() && it->second.listening) && may_be_tcp(dir + "/fd/" + s.fd);
    };
    if (std::none_of(sockets.begin(), sockets.end(), may_connect)) return false;
    if (!dump_own(*ns, kEstablishedBit)) read_tables(*ns, pid_dir.get());
    ns->complete = true;
    ns->all_connections = true;
  }
  return std::any_of(sockets.begin(), sockets.end(), [&](const SocketFd& s) {
    const auto it = ns->by_inode.find(s.inode);
    return it != ns->by_inode.end() && it->second.established;
  });
}

std::unordered_map<std::int32_t, std::vector<PortUse>> listening_ports_by_holder(
    TcpSnapshot& snap, ListenerCache& cache) {
  constexpr std::uint32_t kRecountAfter = 5;
  std::unordered_map<std::int32_t, std::vector<PortUse>> out;
  UniqueFd self(::open((snap.roots.proc + "/self").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!self) return out;
  NamespaceSockets* ns = namespace_of(snap, self.get());
  if (!ns) return out;
  std::unordered_set<std::uint64_t> listening;
  for (const auto& [inode, s] : ns->by_inode)
    if (s.listening) listening.insert(inode);
  const bool changed = listening.size() != cache.owners.by_inode.size() ||
                       std::any_of(listening.begin(), listening.end(), [&](std::uint64_t inode) {
                         return !cache.owners.by_inode.contains(inode);
                       });
  linux_platform::place_sockets(listening, cache.owners, snap.roots.proc);
  if (listening.empty()) return out;
  if (changed || ns->complete || ++cache.samples_since_count >= kRecountAfter) {
    complete(*ns, self.get());
    cache.connections.clear();
    for (const auto& [inode, s] : ns->by_inode)
      if (s.established) cache.connections[s.port] += 1;
    cache.samples_since_count = 0;
  }
  for (const std::uint64_t inode : listening) {
    const auto holder = cache.owners.by_inode.find(inode);
    if (holder == cache.owners.by_inode.end() || !holder->second) continue;
    const std::uint16_t port = ns->by_inode[inode].port;
    std::vector<PortUse>& ports = out[static_cast<std::int32_t>(*holder->second)];
    auto at = std::lower_bound(ports.begin(), ports.end(), port,
                               [](const PortUse& u, std::uint16_t p) { return u.port < p; });
    if (at == ports.end() || at->port != port) {
      const auto counted = cache.connections.find(port);
      ports.insert(at, PortUse{port, counted != cache.connections.end() ? counted->second : 0});
    }
  }
  return out;
}

namespace {

NamespaceSockets read_own_tables(const Roots& roots) {
  NamespaceSockets sockets;
  UniqueFd net(::open((roots.proc + "/net").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!net) return sockets;
  read_table_at(net.get(), "tcp", AF_INET, sockets);
  read_table_at(net.get(), "tcp6", AF_INET6, sockets);
  return sockets;
}

}  // namespace

std::set<std::uint16_t> listening_tcp_ports(const Roots& roots) {
  std::set<std::uint16_t> out;
  for (const auto& [inode, s] : read_own_tables(roots).by_inode)
    if (s.listening) out.insert(s.port);
  return out;
}

std::vector<TcpListener> tcp_listeners(const Roots& roots) {
  const NamespaceSockets sockets = read_own_tables(roots);
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::vector<std::uint64_t>> listening;
  std::unordered_map<std::uint16_t, std::uint32_t> connections;
  for (const auto& [inode, s] : sockets.by_inode) {
    if (s.listening) listening[{s.port, s.uid}].push_back(inode);
    if (s.established) connections[s.port] += 1;
  }
  std::vector<TcpListener> out;
  out.reserve(listening.size());
  for (auto& [key, inodes] : listening) {
    const auto counted = connections.find(key.first);
    std::sort(inodes.begin(), inodes.end());
    out.push_back({key.first, key.second, counted != connections.end() ? counted->second : 0,
                   std::move(inodes)});
  }
  return out;
}

bool held_where_readable(const Roots& roots, const std::vector<std::uint64_t>& sockets) {
  const std::unordered_set<std::uint64_t> wanted(sockets.begin(), sockets.end());
  return linux_platform::socket_owners(roots.proc, wanted).size() == wanted.size();
}

}  // namespace brevolin
