#include "platform/peer_uid.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/linux/sock_diag.h"
#include "util/unique_fd.h"

namespace brevolin {

UniqueFd open_peer_uid_socket() { return UniqueFd(linux_platform::open_sock_diag()); }

std::optional<std::uint32_t> loopback_peer_uid(int diag, std::uint32_t peer_address,
                                               std::uint16_t peer_port, std::uint16_t our_port) {
  // Numbers the questions, so that an answer left over from one the kernel was slow with (the
  // socket's time limit passed) is never taken for the answer to this one.
  static std::atomic<std::uint32_t> last_question{0};
  const std::uint32_t question = ++last_question;
  // One exact look-up by the four-tuple (the kernel finds it in its hash), never a dump, so the
  // cost does not grow with the machine's connections.
  struct Request {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } r{};
  r.nlh.nlmsg_len = sizeof r;
  r.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  r.nlh.nlmsg_flags = NLM_F_REQUEST;
  r.nlh.nlmsg_seq = question;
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
  if (sendto(diag, &r, sizeof r, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      sizeof r)
    return std::nullopt;
  // Each question has one answer: the socket's record, or an error when there is none.
  for (int late = 0; late < 4; ++late) {
    alignas(nlmsghdr) unsigned char buf[1024];
    ssize_t n;
    do {
      n = recv(diag, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    const auto* h = reinterpret_cast<const nlmsghdr*>(buf);
    if (n < static_cast<ssize_t>(sizeof(nlmsghdr)) || h->nlmsg_len > static_cast<std::size_t>(n))
      return std::nullopt;
    if (h->nlmsg_seq != question) continue;
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return std::nullopt;
    const auto* msg = reinterpret_cast<const inet_diag_msg*>(buf + NLMSG_LENGTH(0));
    if (msg->idiag_inode == 0) return std::nullopt;
    return msg->idiag_uid;
  }
  return std::nullopt;
}

}  // namespace brevolin
