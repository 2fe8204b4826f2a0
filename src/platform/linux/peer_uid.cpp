#include "platform/peer_uid.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/sock_diag.h"

namespace brevolin {

std::optional<std::uint32_t> loopback_peer_uid(std::uint32_t peer_address, std::uint16_t peer_port,
                                               std::uint16_t our_port) {
  int sock = linux_platform::open_sock_diag();
  if (sock < 0) return std::nullopt;
  // One exact look-up by the four-tuple (the kernel finds it in its hash), never a dump, so the
  // cost does not grow with the machine's connections.
  struct Request {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } r{};
  r.nlh.nlmsg_len = sizeof r;
  r.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  r.nlh.nlmsg_flags = NLM_F_REQUEST;
  r.req.sdiag_family = AF_INET;
  r.req.sdiag_protocol = IPPROTO_TCP;
  r.req.idiag_states = ~0u;
  r.req.id.idiag_sport = htons(peer_port);
  r.req.id.idiag_dport = htons(our_port);
  r.req.id.idiag_src[0] = htonl(peer_address);
  r.req.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  r.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<std::uint32_t> uid;
  if (sendto(sock, &r, sizeof r, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      sizeof r) {
    alignas(nlmsghdr) unsigned char buf[1024];
    ssize_t n;
    do {
      n = recv(sock, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    const auto* h = reinterpret_cast<const nlmsghdr*>(buf);
    if (n >= static_cast<ssize_t>(sizeof(nlmsghdr)) &&
        h->nlmsg_len <= static_cast<std::size_t>(n) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* msg = reinterpret_cast<const inet_diag_msg*>(buf + NLMSG_LENGTH(0));
      if (msg->idiag_inode != 0) uid = msg->idiag_uid;
    }
  }
  close(sock);
  return uid;
}

}  // namespace brevolin
