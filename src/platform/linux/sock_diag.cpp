#include "platform/linux/sock_diag.h"

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brevolin::linux_platform {
namespace {

// NLMSG_OK, without the macro's comparison of the unsigned length with a signed one.
bool message_fits(const nlmsghdr* h, int len) {
  return len >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
         h->nlmsg_len <= static_cast<unsigned>(len);
}

}  // namespace

int open_sock_diag() {
  const int sock = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (sock < 0) return -1;
  timeval tv{2, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return sock;
}

std::vector<unsigned char> local_port_filter(std::span<const std::uint16_t> ports) {
  std::vector<unsigned char> code;
  if (ports.empty()) return code;
  constexpr std::size_t kTest = 2 * sizeof(inet_diag_bc_op), kJump = sizeof(inet_diag_bc_op);
  const std::size_t total = ports.size() * kTest + (ports.size() - 1) * kJump;
  code.resize(total);
  const auto put = [&](std::size_t at, inet_diag_bc_op op) { std::memcpy(&code[at], &op, sizeof op); };
  std::size_t at = 0;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const bool last = i + 1 == ports.size();
    // yes: to the JMP after it (or, for the last, exactly to the end: accept); no: over the JMP
    // to the next test (or, for the last, 4 bytes past the end: reject).
    put(at, {INET_DIAG_BC_S_EQ, static_cast<unsigned char>(kTest),
             static_cast<unsigned short>(kTest + kJump)});
    put(at + sizeof(inet_diag_bc_op), {0, 0, ports[i]});
    at += kTest;
    if (!last) {
      // JMP always takes "no": to the end, accept. Its "yes" only leads the kernel's check on.
      put(at, {INET_DIAG_BC_JMP, static_cast<unsigned char>(kJump),
               static_cast<unsigned short>(total - at)});
      at += kJump;
    }
  }
  return code;
}

bool sock_diag_dump(int sock, int family, unsigned states, unsigned extensions,
                    const SockDiagVisit& each, std::span<const std::uint16_t> local_ports) {
  // A filter of more than a few thousand ports would outgrow a netlink attribute; the caller's
  // own check of each socket still holds, so a plain dump is the fallback.
  const std::vector<unsigned char> filter =
      local_ports.size() <= 4096 ? local_port_filter(local_ports) : std::vector<unsigned char>{};
  struct Request {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  };
  std::vector<unsigned char> msg(NLMSG_ALIGN(sizeof(Request)) +
                                 (filter.empty() ? 0 : NLA_ALIGN(NLA_HDRLEN + filter.size())));
  Request r{};
  r.nlh.nlmsg_len = static_cast<__u32>(msg.size());
  r.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  r.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  r.nlh.nlmsg_seq = static_cast<__u32>(family);
  r.req.sdiag_family = static_cast<__u8>(family);
  r.req.sdiag_protocol = IPPROTO_TCP;
  r.req.idiag_states = states;
  r.req.idiag_ext = static_cast<__u8>(extensions);
  std::memcpy(msg.data(), &r, sizeof r);
  if (!filter.empty()) {
    nlattr attr{};
    attr.nla_len = static_cast<__u16>(NLA_HDRLEN + filter.size());
    attr.nla_type = INET_DIAG_REQ_BYTECODE;
    unsigned char* at = msg.data() + NLMSG_ALIGN(sizeof(Request));
    std::memcpy(at, &attr, sizeof attr);
    std::memcpy(at + NLA_HDRLEN, filter.data(), filter.size());
  }

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return false;

  alignas(nlmsghdr) static thread_local unsigned char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    auto* h = reinterpret_cast<nlmsghdr*>(buf);
    int len = static_cast<int>(n);
    for (; message_fits(h, len); h = NLMSG_NEXT(h, len)) {
      if (h->nlmsg_type == NLMSG_DONE) return true;
      if (h->nlmsg_type == NLMSG_ERROR) return false;
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      each(*diag, reinterpret_cast<const unsigned char*>(diag + 1),
           h->nlmsg_len - NLMSG_LENGTH(sizeof *diag));
    }
  }
}

}  // namespace brevolin::linux_platform
