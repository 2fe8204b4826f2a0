// The bridge's limits against what a local client can send: bodies a route does not read, bodies
// without an announced length, request heads, refused requests, connections kept for the next
// request, and a second instance of the same user wanting the same port. The attack script beside
// this file holds the bridge to them under load from other users.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness/program.h"
#include "harness/raw_client.h"
#include "harness/test_user.h"

namespace brevolin::testing {
namespace {

// Sends a chunked body of `total` bytes (or until the program stops reading) and returns the
// answer's status line.
std::string send_chunked(const Program& p, const std::string& command, std::size_t total) {
  int fd = connect_loopback(p.port());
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
  int fd = connect_loopback(p.port());
  if (fd < 0) return "";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string filler(64 * 1024, 'x');
  for (std::size_t sent = 0; sent < body_bytes; sent += filler.size())
    if (send(fd, filler.data(), std::min(filler.size(), body_bytes - sent), MSG_NOSIGNAL) < 0)
      break;
  const std::string answer = read_until(fd, "\r\n", 5);
  close(fd);
  return status_line(answer);
}

// Sends `request` and reads the answer until the program closes the connection (or five seconds
// pass); empty when the program reset it.
std::string round_trip(const Program& p, const std::string& request) {
  int fd = connect_loopback(p.port());
  if (fd < 0) return "";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  char buf[64 * 1024];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    answer.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return answer;
}

std::string hex_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "0123456789abcdef"[i % 16] + std::string(":1\r\n");
  return lines;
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

// What a client that sends its whole request before it reads an answer sees: the answer's status
// line, or "reset" when the program stops taking the request part-way.
std::string status_once_sent(const Program& p, const std::string& head, const std::string& piece,
                             int pieces, const std::string& tail) {
  int fd = connect_loopback(p.port());
  if (fd < 0) return "";
  bool sent = send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
  for (int i = 0; sent && i < pieces; ++i)
    sent = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(piece.size());
  sent = sent && send(fd, tail.data(), tail.size(), MSG_NOSIGNAL) >= 0;
  const std::string answer = sent ? read_answer(fd, 5) : "reset";
  close(fd);
  return status_line(answer);
}

// A body too large is refused at the head (or at the limit, when it announced no length); what
// the user's client still sends of it is read away, so the refusal reaches it rather than a reset.
TEST(BridgeLimits, TheUsersBodyOverTheLimitGetsItsRefusal) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string head =
      "POST /api/invoke/set_config HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
      "\r\nX-Brevolin-Token: " + p.token() + "\r\nContent-Type: application/json\r\n";
  const std::string piece(64 << 10, ' ');
  const std::string chunk = "10000\r\n" + piece + "\r\n";
  const std::string statuses = as_program_user([&] {
    std::string out;
    for (int i = 0; i < 3; ++i) {
      out += status_once_sent(p, head + "Content-Length: " + std::to_string(10 << 20) + "\r\n\r\n",
                              piece, 160, "") +
             "\n";
      out += status_once_sent(p, head + "Transfer-Encoding: chunked\r\n\r\n", chunk, 160,
                              "0\r\n\r\n") +
             "\n";
    }
    return out;
  });
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "HTTP/1.1 413 Payload Too Large\n";
  EXPECT_EQ(statuses, expected);
  EXPECT_TRUE(p.invoke("get_config").ok);
}

// As root the tests are another account than the program's (which runs as the test user).
TEST(BridgeLimits, AnotherAccountsHeadIsBoundedInBytesAndLines) {
  if (!test_user()) GTEST_SKIP() << "needs root: the client must be another account";
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(p.port()) + "\r\n";
  const struct {
    std::string request;
    bool refused;
  } cases[] = {
      {"GET / HTTP/1.1\r\n" + host + hex_lines(12000) + "\r\n", true},
      {"GET / HTTP/1.1\r\n" + host + "X-Padding: " + std::string(62 * 1024, 'x') + "\r\n\r\n",
       true},
      {"POST /api/invoke/get_config HTTP/1.1\r\n" + host + hex_lines(200) +
           "Content-Length: 2\r\n\r\n{}",
       true},
      // Led by a blank line, which the server skips: screened all the same.
      {"\r\nGET / HTTP/1.1\r\n" + host + hex_lines(3001) + "\r\n", true},
      {"\r\nGET / HTTP/1.1\r\n" + host + "X-Padding: " + std::string(50 * 1024, 'x') + "\r\n\r\n",
       true},
      // What a browser sends stays well within: served, and the connection closed as announced.
      {"GET / HTTP/1.1\r\n" + host + hex_lines(60) + "\r\n", false},
      {"\r\nGET / HTTP/1.1\r\n" + host + hex_lines(60) + "\r\n", false},
  };
  for (const auto& c : cases) {
    const std::string answer = round_trip(p, c.request);
    if (c.refused) {
      // The head left unread may reset the connection before the answer is read.
      EXPECT_TRUE(answer.empty() ||
                  status_line(answer) == "HTTP/1.1 431 Request Header Fields Too Large")
          << status_line(answer);
    } else {
      EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
    }
    ASSERT_TRUE(p.running());
  }
}

TEST(BridgeLimits, HeadsFromAnotherAccountLeaveNoMemoryBehind) {
  if (!test_user()) GTEST_SKIP() << "needs root: the client must be another account";
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const long before = resident_kib(p.pid());
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
                           "\r\n" + hex_lines(12000) + "\r\n";
  std::vector<pollfd> fds;
  for (int i = 0; i < 200; ++i) {
    int fd = connect_loopback(p.port());
    if (fd < 0) break;
    send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    fds.push_back({fd, POLLIN, 0});
  }
  // Nothing of the answers is read: each connection has its answer waiting, or is closed.
  std::size_t answered = 0;
  for (int round = 0; round < 150 && answered < fds.size(); ++round) {
    usleep(100'000);
    poll(fds.data(), fds.size(), 0);
    answered = static_cast<std::size_t>(
        std::count_if(fds.begin(), fds.end(), [](const pollfd& f) { return f.revents != 0; }));
  }
  const long during = resident_kib(p.pid());
  for (const pollfd& f : fds) close(f.fd);
  EXPECT_EQ(answered, fds.size());
  EXPECT_LT(during - before, 10 * 1024) << before << " KiB before, " << during << " KiB after";
  EXPECT_TRUE(p.invoke("get_config").ok);
}

TEST(BridgeLimits, PageFilesAreSentWholeWhateverRangeIsAsked) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(p.port()) + "\r\n";
  const std::string whole =
      round_trip(p, "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  ASSERT_EQ(status_line(whole), "HTTP/1.1 200 OK");
  const std::size_t length = whole.size() - whole.find("\r\n\r\n");
  const std::size_t logged = p.output().size();
  for (const char* range : {"bytes=18446744073709551615-", "bytes=-99999999999999999999",
                            "bytes=0-0,1-1,2-2", "bytes=5-10"}) {
    const std::string answer = round_trip(
        p, "GET / HTTP/1.1\r\n" + host + "Range: " + range + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK") << range;
    EXPECT_EQ(answer.size() - answer.find("\r\n\r\n"), length) << range;
  }
  // Nothing of it reached the program's output.
  EXPECT_EQ(p.output().size(), logged) << p.output().substr(logged);
}

TEST(BridgeLimits, TheUsersConnectionIsKeptForTheNextRequest) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string call =
      "POST /api/invoke/get_config HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
      "\r\nX-Brevolin-Token: " + p.token() +
      "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  // Each call's status line and whether its answer announced the connection's close, one per line.
  const std::string answers = as_program_user([&] {
    std::string out;
    int fd = connect_loopback(p.port());
    for (int i = 0; i < 3; ++i) {
      send(fd, call.data(), call.size(), MSG_NOSIGNAL);
      const std::string answer = read_answer(fd);
      out += status_line(answer) +
             (answer.find("Connection: close") == std::string::npos ? "" : " close") + "\n";
    }
    close(fd);
    return out;
  });
  EXPECT_EQ(answers, "HTTP/1.1 200 OK\nHTTP/1.1 200 OK\nHTTP/1.1 200 OK\n");
}

TEST(BridgeLimits, RefusedHeadRequestsCarryNoBody) {
  Program p;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(p.port()) + "\r\n";
  const std::string key = "X-Brevolin-Token: " + p.token() + "\r\n";
  for (const auto& [request, status] : {
           std::pair{"HEAD /api/invoke/get_config HTTP/1.1\r\n" + host + "\r\n", "401"},
           std::pair{"HEAD /api/invoke/get_config HTTP/1.1\r\n" + host + key + "\r\n", "405"},
           std::pair{std::string("HEAD / HTTP/1.1\r\nHost: evil.example\r\n\r\n"), "403"},
       }) {
    const std::string answer = round_trip(p, request);
    EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + status) << request;
    // The head announces the length a GET would get; nothing follows it.
    EXPECT_EQ(answer.find("\r\n\r\n"), answer.size() - 4) << answer;
  }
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
    int fd = connect_loopback(p.port());
    ASSERT_GE(fd, 0);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // Whatever the answer, the program closes its end after it: a read ends rather than waits.
    bool ended = false;
    const std::string answer = read_to_end(fd, 30, ended);
    EXPECT_TRUE(ended) << request;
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
