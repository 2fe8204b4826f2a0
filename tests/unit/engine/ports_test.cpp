#include "engine/ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fixture_roots.h"
#include "platform/linux/proc_net_tcp.h"
#include "util/unique_fd.h"

namespace brevolin {
namespace {

TcpSocket sock(std::uint16_t port, bool listening, bool established,
               std::uint32_t family = AF_INET) {
  return TcpSocket{family, port, listening, established};
}

TEST(ListeningPorts, OneRowPerPortWithItsConnections) {
  const std::vector<TcpSocket> sockets = {
      sock(8080, true, false),  sock(8080, true, false, AF_INET6),
      sock(8080, false, true),  sock(8080, false, true, AF_INET6),
      sock(8080, false, false),  // CLOSE_WAIT on the listening port: not counted
      sock(22, true, false),    sock(51000, false, true),  // outgoing: no row
      sock(0, true, false),                                // listening on port 0: ignored
  };
  EXPECT_EQ(listening_ports(sockets), (std::vector<PortUse>{{22, 0}, {8080, 2}}));
  EXPECT_EQ(listening_ports(std::vector<TcpSocket>{sock(443, false, true)}),
            std::vector<PortUse>{});
}

TEST(ProcNetTcp, ParsesPortsStatesAndInodes) {
  const char* tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
      "111 1 0 100 0 0 10 0\n"
      "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 "
      "112 1 0\n"
      "   2: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 "
      "113 1 0\n"
      "   3: 0100007F:9D55 0100007F:A28C 06 00000000:00000000 03:00000095 00000000     0        0 "
      "0 3 0\n"
      "   4: 00000000:0000 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 "
      "115 1 0\n"
      "   5: 0100007F:1F91 0100007F:C351 08 00000000:00000000 00:00000000 00000000  1000        0 "
      "116 1 0\n"
      "   6: garbage\n"
      "   7: 0100007F:XYZ 0100007F:C351 08 00000000:00000000 00:00000000 00000000  1000        0 "
      "117";
  NamespaceSockets ns;
  parse_proc_net_tcp(tcp, AF_INET, ns);
  ASSERT_EQ(ns.by_inode.size(), 4u);
  EXPECT_TRUE(ns.any_listening);
  EXPECT_TRUE(ns.by_inode.at(111).listening);
  EXPECT_EQ(ns.by_inode.at(111).port, 8080);
  EXPECT_EQ(ns.by_inode.at(111).uid, 1000u);
  EXPECT_TRUE(ns.by_inode.at(112).established);
  EXPECT_EQ(ns.by_inode.at(113).port, 0xC350);
  EXPECT_FALSE(ns.by_inode.at(116).established);  // CLOSE_WAIT
  EXPECT_FALSE(ns.by_inode.at(116).listening);

  const char* tcp6 =
      "  sl  local_address                         remote_address                        st\n"
      "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000  1000        0 211 1 0\n";
  NamespaceSockets ns6;
  parse_proc_net_tcp(tcp6, AF_INET6, ns6);
  ASSERT_EQ(ns6.by_inode.size(), 1u);
  EXPECT_EQ(ns6.by_inode.at(211).family, static_cast<std::uint32_t>(AF_INET6));
  EXPECT_EQ(ns6.by_inode.at(211).port, 8080);
}

// Every listener of the table with the account that opened it, one per port and account, the
// same port over IPv4 and IPv6 once; every established socket on the port counts.
TEST(ProcNetTcp, ListenersWithTheirAccounts) {
  testing::ScratchTree tree("listeners");
  const std::string head =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
      "retrnsmt   uid  timeout inode\n";
  const auto line = [](const char* local, const char* remote, const char* st, int uid, int inode) {
    return std::string("   0: ") + local + " " + remote + " " + st +
           " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 " +
           std::to_string(inode) + " 1 0\n";
  };
  tree.put("proc/net/tcp", head + line("00000000:223D", "00000000:0000", "0A", 1001, 1) +
                               line("0100007F:223D", "0100007F:C350", "01", 1001, 2) +
                               line("0100007F:C350", "0100007F:223D", "01", 1000, 3) +
                               line("00000000:0277", "00000000:0000", "0A", 0, 4) +
                               line("0100007F:0BB8", "00000000:0000", "0A", 1000, 5));
  tree.put("proc/net/tcp6", head + line("00000000000000000000000000000000:223D",
                                        "00000000000000000000000000000000:0000", "0A", 1001, 6));
  Roots roots;
  roots.proc = tree.str() + "/proc";
  EXPECT_EQ(
      tcp_listeners(roots),
      (std::vector<TcpListener>{{631, 0, 0, {4}}, {3000, 1000, 0, {5}}, {8765, 1001, 1, {1, 6}}}));
}

// A table of thousands of closing sockets (a flood of connections just ended) is read a slice at
// a time: lines cut at every place a slice can end are still read whole, and the sockets found
// are the ones the whole text holds. A table that cannot be read adds nothing.
TEST(ProcNetTcp, ALongTableReadASliceAtATimeGivesEverySocket) {
  const auto line = [](unsigned n, const char* st, int inode) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%6u: 0100007F:%04X 0100007F:B8E6 %s 00000000:00000000 00:00000000 00000000 "
                  "%5u        0 %d 1 0000000000000000 20 4 30 10 -1\n",
                  n, 1024 + n % 60000, st, 1000 + n % 3, inode);
    return std::string(text);
  };
  std::string text =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n";
  for (unsigned n = 0; n < 6000; ++n)
    text += n % 97 == 0   ? line(n, "0A", static_cast<int>(n) + 1)
            : n % 13 == 0 ? line(n, "01", static_cast<int>(n) + 1)
                          : line(n, "06", 0);  // TIME_WAIT: no socket behind it
  ASSERT_GT(text.size(), 512u * 1024);
  NamespaceSockets whole;
  parse_proc_net_tcp(text, AF_INET, whole);
  ASSERT_GT(whole.by_inode.size(), 400u);

  testing::ScratchTree tree("long-table");
  tree.put("net/tcp", text);
  UniqueFd fd(::open((tree.str() + "/net/tcp").c_str(), O_RDONLY | O_CLOEXEC));
  NamespaceSockets sliced;
  ASSERT_TRUE(read_proc_net_tcp(fd.get(), AF_INET, 64u << 20, sliced));
  EXPECT_EQ(sliced.any_listening, whole.any_listening);
  ASSERT_EQ(sliced.by_inode.size(), whole.by_inode.size());
  for (const auto& [inode, s] : whole.by_inode) {
    ASSERT_TRUE(sliced.by_inode.contains(inode)) << inode;
    const TcpSocket& got = sliced.by_inode.at(inode);
    EXPECT_EQ(std::tie(got.family, got.port, got.listening, got.established, got.uid),
              std::tie(s.family, s.port, s.listening, s.established, s.uid))
        << inode;
  }

  UniqueFd folder(::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  NamespaceSockets none;
  EXPECT_FALSE(read_proc_net_tcp(folder.get(), AF_INET, 64u << 20, none));
  EXPECT_TRUE(none.by_inode.empty());
}

// The loopback address of a family with a port, and its length.
std::pair<sockaddr_storage, socklen_t> loopback(int family, std::uint16_t port) {
  sockaddr_storage a{};
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(port);
    return {a, sizeof(sockaddr_in6)};
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
  v4->sin_family = AF_INET;
  v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  v4->sin_port = htons(port);
  return {a, sizeof(sockaddr_in)};
}

UniqueFd listen_on(int family, std::uint16_t port) {
  UniqueFd s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) ::setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  const auto [addr, len] = loopback(family, port);
  if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::listen(s.get(), 8) != 0)
    return UniqueFd();
  return s;
}

std::uint16_t local_port(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                       : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

UniqueFd connect_to(int family, std::uint16_t port) {
  UniqueFd s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto [addr, len] = loopback(family, port);
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0) return UniqueFd();
  return s;
}

TEST(ProcessTcpPorts, RealSocketsOfThisProcess) {
  UniqueFd v4 = listen_on(AF_INET, 0);
  ASSERT_TRUE(v4);
  const std::uint16_t port = local_port(v4.get());
  UniqueFd v6 = listen_on(AF_INET6, port);
  if (!v6) GTEST_SKIP() << "no IPv6 loopback here";

  // Three accepted connections on the port (two over IPv4, one over IPv6); the client ends are
  // outgoing sockets of this same process and must not add rows.
  std::vector<UniqueFd> clients, accepted;
  for (int family : {AF_INET, AF_INET, AF_INET6}) {
    clients.push_back(connect_to(family, port));
    ASSERT_TRUE(clients.back());
    accepted.emplace_back(
        ::accept4(family == AF_INET ? v4.get() : v6.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted.back());
  }
  UniqueFd dup_of_accepted(::dup(accepted.front().get()));  // the same connection twice

  // A UDP socket on a port of its own is not TCP.
  UniqueFd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const auto [ua, ua_len] = loopback(AF_INET, 0);
  ASSERT_EQ(::bind(udp.get(), reinterpret_cast<const sockaddr*>(&ua), ua_len), 0);

  TcpSnapshot snap = make_tcp_snapshot(Roots::system());
  EXPECT_EQ(process_tcp_ports(snap, ::getpid()), (std::vector<PortUse>{{port, 3}}));
  EXPECT_EQ(process_tcp_ports(snap, 0), std::vector<PortUse>{});
  EXPECT_EQ(process_tcp_ports(snap, 0x7FFFFFF0), std::vector<PortUse>{});  // no such process

  // A child that only connects out lists nothing.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    v4.reset();
    v6.reset();
    UniqueFd out = connect_to(AF_INET, port);
    char c = out ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(c, 'y');
  TcpSnapshot fresh = make_tcp_snapshot(Roots::system());
  EXPECT_EQ(process_tcp_ports(fresh, child), std::vector<PortUse>{});
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A child process holding the sockets `hold` makes, until the test ends it.
class SocketHolder {
 public:
  explicit SocketHolder(const std::function<std::vector<UniqueFd>()>& hold) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<UniqueFd> held = hold();
      const char c =
          std::all_of(held.begin(), held.end(), [](const UniqueFd& f) { return !!f; }) ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ok_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~SocketHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  SocketHolder(const SocketHolder&) = delete;
  SocketHolder& operator=(const SocketHolder&) = delete;
  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Whether a process is talking to anyone, for every kind of socket it may hold; and a server
// that nobody is connected to (it holds only its listening socket, beside sockets of other
// kinds) is told apart without walking the kernel's whole connection table.
TEST(HoldsTcpConnection, ConnectedProcessesAndIdleServers) {
  UniqueFd outside = listen_on(AF_INET, 0);
  ASSERT_TRUE(outside);
  const std::uint16_t outside_port = local_port(outside.get());
  const auto others = [] {
    std::vector<UniqueFd> fds;
    fds.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    fds.emplace_back(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return fds;
  };
  struct Case {
    const char* what;
    std::function<std::vector<UniqueFd>()> hold;
    bool connected;
    bool walks;  // whether the answer needs the connection table
  };
  const Case cases[] = {
      {"a server nobody is connected to",
       [&] {
         std::vector<UniqueFd> fds = others();
         fds.push_back(listen_on(AF_INET, 0));
         fds.push_back(listen_on(AF_INET, 0));
         return fds;
       },
       false, false},
      {"no TCP socket at all", others, false, false},
      {"a server with a connection it accepted",
       [&] {
         std::vector<UniqueFd> fds;
         fds.push_back(listen_on(AF_INET, 0));
         fds.push_back(connect_to(AF_INET, local_port(fds.back().get())));
         fds.emplace_back(::accept4(fds.front().get(), nullptr, nullptr, SOCK_CLOEXEC));
         return fds;
       },
       true, true},
      {"a client of another process",
       [&] {
         std::vector<UniqueFd> fds = others();
         fds.push_back(connect_to(AF_INET, outside_port));
         return fds;
       },
       true, true},
      {"a TCP socket that is not connected yet",
       [&] {
         std::vector<UniqueFd> fds;
         fds.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
         return fds;
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketHolder holder(c.hold);
    ASSERT_TRUE(holder.ok());
    TcpSnapshot snap = make_tcp_snapshot(Roots::system());
    // The connection table's walk is what the snapshot keeps of every connection.
    const auto walked = [&] {
      const auto ns = snap.namespaces.find(snap.own_namespace);
      return ns != snap.namespaces.end() && ns->second.all_connections;
    };
    EXPECT_EQ(holds_tcp_connection(snap, holder.pid()), c.connected);
    EXPECT_EQ(walked(), c.walks);
    EXPECT_EQ(holds_tcp_connection(snap, holder.pid()), c.connected) << "asked again";
  }
}

// The machine-wide view a sample takes: each listening socket with the process that holds it,
// found by walking descriptors once and kept between calls, and its connections.
TEST(ListeningPortsByHolder, EachListenerWithItsHolderAndConnections) {
  UniqueFd v4 = listen_on(AF_INET, 0);
  ASSERT_TRUE(v4);
  const std::uint16_t port = local_port(v4.get());
  std::vector<UniqueFd> clients, accepted;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(connect_to(AF_INET, port));
    ASSERT_TRUE(clients.back());
    accepted.emplace_back(::accept4(v4.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  const auto ports_of_this_process = [&](ListenerCache& cache) {
    TcpSnapshot snap = make_tcp_snapshot(Roots::system());
    const auto by_pid = listening_ports_by_holder(snap, cache);
    auto it = by_pid.find(::getpid());
    return it == by_pid.end() ? std::vector<PortUse>{} : it->second;
  };
  ListenerCache cache;
  const auto has_port = [&](const std::vector<PortUse>& ports) {
    return std::find(ports.begin(), ports.end(), PortUse{port, 2}) != ports.end();
  };
  EXPECT_TRUE(has_port(ports_of_this_process(cache)));
  EXPECT_TRUE(has_port(ports_of_this_process(cache))) << "placed from what the first call learnt";
  v4.reset();
  const std::vector<PortUse> after = ports_of_this_process(cache);
  EXPECT_TRUE(
      std::none_of(after.begin(), after.end(), [&](const PortUse& u) { return u.port == port; }));
}

}  // namespace
}  // namespace brevolin

namespace brevolin {
namespace {

// A process in another network namespace is read from its own /proc/<pid>/net tables.
TEST(ProcessTcpPorts, FromTheNamespaceTablesOfAFixture) {
  Roots roots;
  roots.proc = BREVOLIN_FIXTURES "/proctable/proc";
  TcpSnapshot snap = make_tcp_snapshot(roots);
  // 8080 over IPv4 and IPv6; accepted connections 112 (twice through dup) and 212; 113 is an
  // outgoing connection, 114 sits in CLOSE_WAIT.
  EXPECT_EQ(process_tcp_ports(snap, 100), (std::vector<PortUse>{{8080, 2}}));
  EXPECT_EQ(process_tcp_ports(snap, 101), std::vector<PortUse>{});  // no namespace to read
}

// A server of the user's own that made itself non-dumpable: its descriptors turn root's, so no
// process we may read holds its socket, while the kernel's table still names the user's account.
// A plain server's socket is held where we can read it. As root, both servers and the reading run
// as an unprivileged account (root reads every descriptor).
TEST(TcpListeners, AListenerWhoseHolderCannotBeReadIsHeldNowhereWeMayRead) {
  std::optional<uid_t> as;
  gid_t as_group = 65534;
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("brevolin-test");
    as = pw ? pw->pw_uid : 65534;
    if (pw) as_group = pw->pw_gid;
  }
  const auto become = [&] {
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as_group) != 0 || ::setuid(*as) != 0))
      ::_exit(126);
  };
  // A child listening on a loopback port of its own; answers the port on `out`.
  struct Server {
    pid_t pid = -1;
    std::uint16_t port = 0;
    ~Server() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  };
  const auto serve = [&](bool dumpable, Server& server) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    server.pid = ::fork();
    ASSERT_GE(server.pid, 0);
    if (server.pid == 0) {
      become();
      ::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0);
      UniqueFd s = listen_on(AF_INET, 0);
      const std::uint16_t port = s ? local_port(s.get()) : 0;
      (void)!::write(out[1], &port, sizeof port);
      for (;;) ::pause();
    }
    ::close(out[1]);
    ASSERT_EQ(::read(out[0], &server.port, sizeof server.port),
              static_cast<ssize_t>(sizeof server.port));
    ::close(out[0]);
    ASSERT_NE(server.port, 0);
  };
  Server hidden, plain;
  serve(false, hidden);
  serve(true, plain);

  // What the user's program sees: the account of each listener, and whether it is held where
  // it may read. Read in a child of the same account when the test runs as root.
  const auto read = [&]() -> std::string {
    std::string said;
    for (const TcpListener& l : tcp_listeners(Roots::system())) {
      if (l.port != hidden.port && l.port != plain.port) continue;
      said += std::to_string(l.port == hidden.port) + ":" + std::to_string(l.uid) + ":" +
              std::to_string(held_where_readable(Roots::system(), l.sockets)) + ";";
    }
    return said;
  };
  std::string said;
  if (!as) {
    said = read();
  } else {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      become();
      const std::string text = read();
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(out[1]);
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
      said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(reader, nullptr, 0);
  }
  const std::string uid = std::to_string(as ? *as : ::geteuid());
  const std::string want_hidden = "1:" + uid + ":0;";
  const std::string want_plain = "0:" + uid + ":1;";
  EXPECT_EQ(said, hidden.port < plain.port ? want_hidden + want_plain : want_plain + want_hidden);
}

}  // namespace
}  // namespace brevolin
