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
  const auto put = [&](std::size_t at, inet_diag_bc_op op) {
    std::memcpy(&code[at], &op, sizeof op);
  };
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

std::vector<unsigned char> non_loopback_peer_filter(int family) {
  constexpr std::size_t kJump = sizeof(inet_diag_bc_op);
  std::vector<unsigned char> code;
  // One address test: the op, the host condition (any port) and the address prefix.
  const auto test = [&](std::uint8_t cond_family, std::uint8_t prefix, const void* addr,
                        std::size_t addr_len) {
    const std::size_t size = sizeof(inet_diag_bc_op) + sizeof(inet_diag_hostcond) + addr_len;
    const std::size_t at = code.size();
    code.resize(at + size);
    const inet_diag_bc_op op{INET_DIAG_BC_D_COND, static_cast<unsigned char>(size),
                             static_cast<unsigned short>(size + kJump)};
    inet_diag_hostcond cond{};
    cond.family = cond_family;
    cond.prefix_len = prefix;
    cond.port = -1;
    std::memcpy(&code[at], &op, sizeof op);
    std::memcpy(&code[at + sizeof op], &cond, sizeof cond);
    std::memcpy(&code[at + sizeof op + sizeof cond], addr, addr_len);
    code.resize(code.size() + kJump);  // the reject JMP, filled in once the length is known
  };
  const unsigned char v4[4] = {127, 0, 0, 0};
  test(AF_INET, 8, v4, sizeof v4);
  if (family != AF_INET) {
    unsigned char v6[16] = {};
    v6[15] = 1;
    test(AF_INET6, 128, v6, sizeof v6);
  }
  // Each JMP takes its "no" 4 bytes past the end (reject); its "yes" only leads the kernel's
  // check of the program on to the next test.
  for (std::size_t at = 0; at < code.size();) {
    inet_diag_bc_op op;
    std::memcpy(&op, &code[at], sizeof op);
    const std::size_t jump = at + op.yes;
    const inet_diag_bc_op jmp{INET_DIAG_BC_JMP, static_cast<unsigned char>(kJump),
                              static_cast<unsigned short>(code.size() - jump + 4)};
    std::memcpy(&code[jump], &jmp, sizeof jmp);
    at = jump + kJump;
  }
  return code;
}

bool sock_diag_dump(int sock, int family, unsigned states, unsigned extensions,
                    const SockDiagVisit& each, std::span<const std::uint16_t> local_ports) {
  // A filter of more than a few thousand ports would outgrow a netlink attribute; the caller's
  // own check of each socket still holds, so a plain dump is the fallback.
  const std::vector<unsigned char> filter =
      local_ports.size() <= 4096 ? local_port_filter(local_ports) : std::vector<unsigned char>{};
  return sock_diag_dump_filtered(sock, family, states, extensions, each, filter);
}

bool sock_diag_dump_filtered(int sock, int family, unsigned states, unsigned extensions,
                             const SockDiagVisit& each, std::span<const unsigned char> filter) {
  // The older request kind names no family, so the kernel walks its socket table once for IPv4
  // and IPv6 together; the newer one takes a family and a walk each.
  const bool both = family == AF_UNSPEC;
  const std::size_t request_size = both ? sizeof(inet_diag_req) : sizeof(inet_diag_req_v2);
  const std::size_t head = NLMSG_ALIGN(NLMSG_HDRLEN + request_size);
  std::vector<unsigned char> msg(head +
                                 (filter.empty() ? 0 : NLA_ALIGN(NLA_HDRLEN + filter.size())));
  nlmsghdr nlh{};
  nlh.nlmsg_len = static_cast<__u32>(msg.size());
  nlh.nlmsg_type = both ? TCPDIAG_GETSOCK : SOCK_DIAG_BY_FAMILY;
  nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  nlh.nlmsg_seq = static_cast<__u32>(family);
  std::memcpy(msg.data(), &nlh, sizeof nlh);
  if (both) {
    inet_diag_req req{};
    req.idiag_ext = static_cast<__u8>(extensions);
    req.idiag_states = states;
    std::memcpy(msg.data() + NLMSG_HDRLEN, &req, sizeof req);
  } else {
    inet_diag_req_v2 req{};
    req.sdiag_family = static_cast<__u8>(family);
    req.sdiag_protocol = IPPROTO_TCP;
    req.idiag_states = states;
    req.idiag_ext = static_cast<__u8>(extensions);
    std::memcpy(msg.data() + NLMSG_HDRLEN, &req, sizeof req);
  }
  if (!filter.empty()) {
    nlattr attr{};
    attr.nla_len = static_cast<__u16>(NLA_HDRLEN + filter.size());
    attr.nla_type = INET_DIAG_REQ_BYTECODE;
    unsigned char* at = msg.data() + head;
    std::memcpy(at, &attr, sizeof attr);
    std::memcpy(at + NLA_HDRLEN, filter.data(), filter.size());
  }
  const unsigned answer_type = nlh.nlmsg_type;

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
      if (h->nlmsg_type != answer_type) continue;
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      each(*diag, reinterpret_cast<const unsigned char*>(diag + 1),
           h->nlmsg_len - NLMSG_LENGTH(sizeof *diag));
    }
  }
}

}  // namespace brevolin::linux_platform
