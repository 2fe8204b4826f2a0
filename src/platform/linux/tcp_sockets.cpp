#include "platform/tcp_sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>

#include "platform/linux/proc_net_tcp.h"
#include "platform/linux/read_file.h"
#include "platform/linux/tcp_traffic.h"
#include "util/unique_fd.h"

namespace brevolin {
namespace {

constexpr std::size_t kTableCap = 64u << 20;

// The socket table of the process's network namespace; null when the namespace is hidden from
// us (another user's process, whose descriptors we could not read either).
const NamespaceSockets* namespace_of(TcpSnapshot& snap, int pid_dir) {
  struct stat st {};
  if (::fstatat(pid_dir, "ns/net", &st, 0) != 0) return nullptr;
  auto [it, inserted] = snap.namespaces.try_emplace(st.st_ino);
  if (inserted) {
    // The process's own view of /proc/net lists the sockets of its namespace.
    if (auto t = read_file_at(pid_dir, "net/tcp", kTableCap)) parse_proc_net_tcp(*t, AF_INET, it->second);
    if (auto t = read_file_at(pid_dir, "net/tcp6", kTableCap))
      parse_proc_net_tcp(*t, AF_INET6, it->second);
  }
  return &it->second;
}

}  // namespace

TcpSnapshot make_tcp_snapshot(const Roots& roots) { return TcpSnapshot{roots, {}}; }

std::vector<TcpSocket> process_tcp_sockets(TcpSnapshot& snap, std::int32_t pid) {
  std::vector<TcpSocket> out;
  if (pid <= 0) return out;
  const std::string dir = snap.roots.proc + "/" + std::to_string(pid);
  UniqueFd pid_dir(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!pid_dir) return out;
  const NamespaceSockets* ns = namespace_of(snap, pid_dir.get());
  if (!ns || !ns->any_listening) return out;  // nothing can be reported: skip the descriptor walk
  const NamespaceSockets& sockets = *ns;

  const int fd_dir = ::openat(pid_dir.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir < 0) return out;  // another user's process: EACCES
  DIR* d = ::fdopendir(fd_dir);
  if (!d) {
    ::close(fd_dir);
    return out;
  }
  std::vector<std::uint64_t> seen;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char link[64];
    const ssize_t n = ::readlinkat(fd_dir, e->d_name, link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) continue;
    const auto parsed =
        linux_platform::parse_socket_link(std::string_view(link, static_cast<std::size_t>(n)));
    if (!parsed) continue;
    const std::uint64_t inode = *parsed;
    // A descriptor duplicated with dup() is still one socket.
    if (std::find(seen.begin(), seen.end(), inode) != seen.end()) continue;
    seen.push_back(inode);
    const auto it = sockets.by_inode.find(inode);
    if (it != sockets.by_inode.end()) out.push_back(it->second);
  }
  ::closedir(d);
  return out;
}

}  // namespace brevolin
