/*
 * Fetches one reply from a model runner over TCP to an IPv4 address. It parses "a.b.c.d:port",
 * connects without blocking, sends the fixed request, reads until the peer closes or the byte cap
 * is reached, and returns the reply only if it is valid UTF-8. Every wait goes through wait_ready,
 * which is bounded by a per-step time-out and by a deadline computed once at the start, so the
 * whole call stays within overall_deadline_ms. Any failure gives none, never a partial reply.
 */
#include "platform/model_runner_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "util/text.h"
#include "util/unique_fd.h"

namespace brevolin {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<sockaddr_in> parse_address(const std::string& text) {
  // The text is split at the last colon. The host must be a dotted IPv4 address for inet_pton, so
  // a host name or an IPv6 address is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  const std::string host = text.substr(0, colon);
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return std::nullopt;
  unsigned port = 0;
  const std::string digits = text.substr(colon + 1);
  // At most five digits keeps the accumulated value small. "99999" is then refused by the range
  // check, while port 0 is accepted.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port > 65535) return std::nullopt;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

// Waits for fd to become ready for `events`, for at most `timeout_ms` and never past `deadline`.
bool wait_ready(int fd, short events, int timeout_ms, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The remaining time is recomputed on each pass, so retries after EINTR shrink the wait
    // instead of restarting it.
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    // The poll waits for the smaller of the time left and the per-step bound: with 300 ms left and
    // a 1000 ms time-out, it waits 300 ms.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, timeout_ms)));
    if (r > 0) return true;
    // A time-out returns false, and so does any error except EINTR, which loops.
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool set_timeout(int fd, int option, int ms) {
  timeval tv{};
  // 2500 ms becomes 2 s plus 500000 µs.
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

std::optional<std::string> fetch_model_runner_reply(const ModelRunnerEndpoint& ep) {
  const auto addr = parse_address(ep.address);
  if (!addr) return std::nullopt;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ep.overall_deadline_ms);

  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock) return std::nullopt;
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    // On a non-blocking socket EINPROGRESS is the normal answer. Completion is awaited as
    // writability, and SO_ERROR then tells whether the connect succeeded. An immediate success
    // skips all of this.
    if (errno != EINPROGRESS) return std::nullopt;
    if (!wait_ready(sock.get(), POLLOUT, ep.connect_timeout_ms, deadline)) return std::nullopt;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
      return std::nullopt;
  }
  // The socket stays non-blocking and every wait is a poll bounded by both the per-call time-out
  // and the overall deadline; the options are still set as the runner's contract states them.
  if (!set_timeout(sock.get(), SO_RCVTIMEO, ep.receive_timeout_ms) ||
      !set_timeout(sock.get(), SO_SNDTIMEO, ep.send_timeout_ms))
    return std::nullopt;

  std::string_view request = kModelRunnerRequest;
  while (!request.empty()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the error then returns none. Partial
    // sends are trimmed off the front and the rest is sent again.
    const ssize_t n = ::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL);
    if (n > 0) {
      request.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(sock.get(), POLLOUT, ep.send_timeout_ms, deadline)) return std::nullopt;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return std::nullopt;
    }
  }

  std::string reply;
  char buf[16384];
  // want never exceeds the room left, so the cap is never overshot. A reply that fills the cap
  // exactly is returned without waiting for the peer to close. A cap of 0 skips the loop entirely.
  while (reply.size() < ep.max_reply_bytes) {
    const std::size_t want = std::min(sizeof buf, ep.max_reply_bytes - reply.size());
    const ssize_t n = ::recv(sock.get(), buf, want, 0);
    if (n > 0) {
      reply.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      // The peer closed the connection: this is the normal end of the reply.
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(sock.get(), POLLIN, ep.receive_timeout_ms, deadline)) return std::nullopt;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  // The whole reply is checked, and any invalid sequence discards all of it.
  if (!is_valid_utf8(reply)) return std::nullopt;
  return reply;
}

}  // namespace brevolin
