// The kernel's own filter on local ports, and the owner of a connection's other end, against
// real loopback sockets of this process.
#include "platform/linux/sock_diag.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/peer_uid.h"
#include "util/unique_fd.h"

namespace brevolin::linux_platform {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

struct Listener {
  UniqueFd fd;
  std::uint16_t port = 0;
};

Listener listen_any() {
  Listener l{UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), 0};
  sockaddr_in a = loopback(0);
  if (::bind(l.fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(l.fd.get(), 8) != 0)
    return {};
  socklen_t len = sizeof a;
  ::getsockname(l.fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
  l.port = ntohs(a.sin_port);
  return l;
}

UniqueFd connect_to(std::uint16_t port) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = loopback(port);
  if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return UniqueFd();
  return s;
}

// Local ports of the established sockets of a family (AF_UNSPEC: both, in one walk) the kernel
// lets through the filter.
std::multiset<std::uint16_t> established_on(int family, std::vector<std::uint16_t> ports,
                                            bool& ok) {
  UniqueFd nl(open_sock_diag());
  std::multiset<std::uint16_t> seen;
  ok = nl && sock_diag_dump(
                 nl.get(), family, 1u << 1, 0,
                 [&](const inet_diag_msg& m, const unsigned char*, std::size_t) {
                   seen.insert(ntohs(m.id.idiag_sport));
                 },
                 ports);
  return seen;
}

TEST(SockDiagPortFilter, TheKernelReturnsOnlyConnectionsOnTheAskedPorts) {
  Listener a = listen_any(), b = listen_any(), c = listen_any();
  ASSERT_TRUE(a.fd && b.fd && c.fd);
  // Two connections to a, one to b, one to c; every client end is an established socket on an
  // ephemeral port of its own, which no filter below names.
  std::vector<UniqueFd> ends;
  for (const std::uint16_t port : {a.port, a.port, b.port, c.port}) {
    ends.push_back(connect_to(port));
    ASSERT_TRUE(ends.back());
  }
  const auto count = [](const std::multiset<std::uint16_t>& s, std::uint16_t p) {
    return s.count(p);
  };

  for (const int family : {AF_INET, AF_UNSPEC}) {
    SCOPED_TRACE(family);
    bool ok = false;
    auto one = established_on(family, {a.port}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(count(one, a.port), 2u);
    EXPECT_EQ(one.size(), count(one, a.port)) << "sockets on other ports came through";

    auto two = established_on(family, {a.port, c.port}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(count(two, a.port), 2u);
    EXPECT_EQ(count(two, c.port), 1u);
    EXPECT_EQ(count(two, b.port), 0u);
    EXPECT_EQ(two.size(), 3u);

    // Without a filter every connection of the machine is listed, ours among them.
    auto all = established_on(family, {}, ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(all.size(), 8u);
    EXPECT_EQ(count(all, b.port), 1u);
  }
}

// The kernel takes the loopback filter for each family and for the one-walk dump of both (a
// refused program would fail the dump) and leaves out a loopback connection the plain dump
// lists.
TEST(SockDiagLoopbackFilter, TheKernelLeavesOutLoopbackPeers) {
  Listener a = listen_any();
  ASSERT_TRUE(a.fd);
  UniqueFd client = connect_to(a.port);
  ASSERT_TRUE(client);
  UniqueFd nl(open_sock_diag());
  ASSERT_TRUE(nl);
  for (const int family : {AF_INET, AF_INET6, AF_UNSPEC}) {
    std::multiset<std::uint16_t> plain, filtered;
    const auto into = [](std::multiset<std::uint16_t>& s) {
      return [&s](const inet_diag_msg& m, const unsigned char*, std::size_t) {
        s.insert(ntohs(m.id.idiag_dport));
      };
    };
    ASSERT_TRUE(sock_diag_dump_filtered(nl.get(), family, 1u << 1, 0, into(plain), {})) << family;
    ASSERT_TRUE(sock_diag_dump_filtered(nl.get(), family, 1u << 1, 0, into(filtered),
                                        non_loopback_peer_filter(family)))
        << "the kernel refused the filter for family " << family;
    if (family != AF_INET6) {
      EXPECT_EQ(plain.count(a.port), 1u) << family;
    }
    EXPECT_EQ(filtered.count(a.port), 0u) << family;
  }
}

// A question the caller never waited for: its answer (an error) is still queued on the socket.
void leave_an_answer_behind(int diag) {
  nlmsghdr h{};
  h.nlmsg_len = sizeof h;
  h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  h.nlmsg_flags = NLM_F_REQUEST;
  h.nlmsg_seq = 0xdeadbeef;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ASSERT_EQ(sendto(diag, &h, sizeof h, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel),
            static_cast<ssize_t>(sizeof h));
}

TEST(LoopbackPeerUid, NamesEachPeersOwnerOnOneSocket) {
  Listener l = listen_any();
  ASSERT_TRUE(l.fd);
  UniqueFd diag = open_peer_uid_socket();
  ASSERT_TRUE(diag);
  const auto owner = [&](const sockaddr_in& peer) {
    return loopback_peer_uid(diag.get(), ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), l.port);
  };
  std::vector<UniqueFd> ends;
  std::vector<sockaddr_in> peers;
  for (int i = 0; i < 3; ++i) {
    ends.push_back(connect_to(l.port));
    ASSERT_TRUE(ends.back());
    peers.emplace_back();
    socklen_t len = sizeof peers.back();
    ends.emplace_back(::accept(l.fd.get(), reinterpret_cast<sockaddr*>(&peers.back()), &len));
    if (i == 1) leave_an_answer_behind(diag.get());
    EXPECT_EQ(owner(peers.back()), getuid()) << i;
  }
  // No such connection: no owner, and the socket still answers the next question.
  EXPECT_EQ(owner(loopback(1)), std::nullopt);
  EXPECT_EQ(owner(peers.front()), getuid());
  EXPECT_EQ(loopback_peer_uid(-1, INADDR_LOOPBACK, 1, l.port), std::nullopt);
}

}  // namespace
}  // namespace brevolin::linux_platform
