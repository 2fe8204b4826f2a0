// The bridge's limits against what a local client can send: bodies a route does not read, bodies
// without an announced length, refused requests, and a second instance of the same user wanting
// the same port. The attack
// script beside this file holds the bridge to them under load from another user.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "harness/program.h"

namespace brevolin::testing {
namespace {

int connect_to(const Program& p) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(p.port()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends a chunked body of `total` bytes (or until the program stops reading) and returns the
// answer's status line.
std::string send_chunked(const Program& p, const std::string& command, std::size_t total) {
  int fd = connect_to(p);
  std::string answer;
  if (fd >= 0) {
    std::string head = "POST /api/invoke/" + command +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
                       "\r\nX-Brevolin-Token: " + p.token() +
                       "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    for (std::size_t sent = 0; sent < total; sent += 0x10000)
      if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      answer.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

// Sends `request`, then `body_bytes` more bytes of body (as far as the program takes them), and
// returns the status line of what it answers within five seconds.
std::string status_after(const Program& p, const std::string& request, std::size_t body_bytes) {
  int fd = connect_to(p);
  if (fd < 0) return "";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string filler(64 * 1024, 'x');
  for (std::size_t sent = 0; sent < body_bytes; sent += filler.size())
    if (send(fd, filler.data(), std::min(filler.size(), body_bytes - sent), MSG_NOSIGNAL) < 0)
      break;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  char buf[4096];
  for (ssize_t n;
       answer.find("\r\n") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    answer.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST(BridgeLimits, BodiesARouteDoesNotReadAreRefusedAtTheHead) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(p.port()) + "\r\n";
  const std::string key = "X-Brevolin-Token: " + p.token() + "\r\n";
  const struct {
    std::string head;
    std::size_t body_bytes;  // sent after the head, of what it announces
    const char* status;
  } cases[] = {
      // A length nothing could hold must not be reserved.
      {"GET / HTTP/1.1\r\n" + host + "Content-Length: 99999999999999\r\n\r\n", 0, "413"},
      // Announced, half sent, then held: refused before the rest is waited for.
      {"GET / HTTP/1.1\r\n" + host + "Content-Length: 2097152\r\n\r\n", 1 << 20, "413"},
      {"GET /assets/x.js HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\n", 0, "413"},
      {"HEAD / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 0, "413"},
      {"GET /api/events?surface=window HTTP/1.1\r\n" + host + key + "Content-Length: 10\r\n\r\n", 0,
       "413"},
      // Without the key a command's body is not taken at all.
      {"POST /api/invoke/set_config HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nContent-Length: 1048576\r\n\r\n",
       512 << 10, "401"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_after(p, c.head, c.body_bytes).substr(0, 12),
              std::string("HTTP/1.1 ") + c.status)
        << c.head;
    ASSERT_TRUE(p.running()) << c.head;
  }
  // A body-less request and a command within its limit are served as before.
  EXPECT_EQ(status_after(p, "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 0),
            "HTTP/1.1 200 OK");
  EXPECT_TRUE(p.invoke("set_config", R"({"config":{"onboarded":true}})").ok);
}

TEST(BridgeLimits, UnannouncedBodyRefusedAtTheCommandsLimit) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(send_chunked(p, "set_config", 40u << 20), "HTTP/1.1 413 Payload Too Large");
  // A body under the limit still arrives whole.
  EXPECT_EQ(send_chunked(p, "get_config", 1 << 16), "HTTP/1.1 200 OK");
  auto set = p.invoke("set_config", R"({"config":{"onboarded":true}})");
  EXPECT_TRUE(set.ok) << set.body;
}

TEST(BridgeLimits, RefusedRequestsEndTheirConnectionAtOnce) {
  Program p;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(p.port()) + "\r\n";
  const std::string requests[] = {
      "POST /api/invoke/get_config HTTP/1.1\r\n" + host +
          "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
      "GET /api/events?surface=window HTTP/1.1\r\n" + host + "Connection: keep-alive\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: keep-alive\r\n\r\n",
      "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n",  // no Host: the server's own refusal
  };
  for (const auto& request : requests) {
    int fd = connect_to(p);
    ASSERT_GE(fd, 0);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // Whatever the answer, the program closes its end after it: a read ends rather than waits.
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << request;
    EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << answer;
    close(fd);
  }
}

TEST(BridgeLimits, SecondInstanceOnTheSamePortFallsBackAndKeepsItsOwnToken) {
  Program first;
  Program second(ProgramOptions{.env = {{"BREVOLIN_PORT", std::to_string(first.port())}}});
  ASSERT_NE(second.port(), first.port());
  ASSERT_NE(second.token(), first.token());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(first.invoke("get_config").status, 200);
    EXPECT_EQ(second.invoke("get_config").status, 200);
  }
  for (auto [p, other] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
    auto res = p->request("POST", "/api/invoke/get_config", {{"X-Brevolin-Token", other->token()}},
                          "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
  }
}

}  // namespace
}  // namespace brevolin::testing
