// The owner of a loopback connection's other end, asked many times on one socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/peer_uid.h"

namespace brevolin {
namespace {

// The port is stored in network byte order, and port 0 lets bind pick any free port.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A question the caller never waited for: its answer is still queued on the socket.
void leave_an_answer_behind(int diag) {
  // The netlink header and the inet_diag request sit back to back in one struct, so a single
  // sendto carries the whole message and nlmsg_len covers both.
  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } r{};
  r.nlh.nlmsg_len = sizeof r;
  r.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Nothing reads the kernel's reply to this request, so it stays queued for whoever reads the
  // socket next.
  r.nlh.nlmsg_flags = NLM_F_REQUEST;
  r.nlh.nlmsg_seq = 0xdeadbeef;
  r.req.sdiag_family = AF_INET;
  r.req.sdiag_protocol = IPPROTO_TCP;
  // ~0u sets every TCP state bit.
  r.req.idiag_states = ~0u;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ASSERT_EQ(sendto(diag, &r, sizeof r, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel),
            static_cast<ssize_t>(sizeof r));
}

TEST(LoopbackPeerUid, NamesEachPeersOwnerOnOneSocket) {
  UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in at = loopback(0);
  socklen_t len = sizeof at;
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listener.get(), 8), 0);
  // After binding to port 0, getsockname reads back the port the kernel chose.
  ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&at), &len), 0);
  const std::uint16_t port = ntohs(at.sin_port);
  UniqueFd diag = open_peer_uid_socket();
  ASSERT_TRUE(diag) << "no socket diagnostics in this kernel";

  // served keeps each accepted end open for the whole test, so every connection stays established
  // while it is looked up.
  std::vector<UniqueFd> clients, served;
  std::vector<sockaddr_in> peers;
  const auto owner = [&](const sockaddr_in& peer) {
    // The address and port filled in by accept are in network order and are converted to host
    // order for the call.
    return loopback_peer_uid(diag.get(), ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), port);
  };
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to = loopback(port);
    ASSERT_EQ(connect(clients.back().get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    peers.emplace_back();
    socklen_t peer_len = sizeof peers.back();
    served.emplace_back(
        accept(listener.get(), reinterpret_cast<sockaddr*>(&peers.back()), &peer_len));
    // On the second round a stale reply is queued before the lookup, so that lookup has to pass
    // over it to reach its own answer.
    if (i == 1) leave_an_answer_behind(diag.get());
    // Every client socket belongs to this process, so each peer's owner is this process's uid.
    EXPECT_EQ(owner(peers.back()), getuid()) << i;
  }
  // No such connection: no owner, and the socket still answers the next question.
  EXPECT_EQ(owner(loopback(1)), std::nullopt);
  EXPECT_EQ(owner(peers.front()), getuid());
  // An invalid descriptor gives no owner.
  EXPECT_EQ(loopback_peer_uid(-1, INADDR_LOOPBACK, 1, port), std::nullopt);
}

}  // namespace
}  // namespace brevolin
