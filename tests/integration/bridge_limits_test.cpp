// The bridge's limits against what a local client can send: bodies without an announced length,
// and a second instance of the same user wanting the same port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "harness/program.h"

namespace brevolin::testing {
namespace {

long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Sends a chunked body of `total` bytes (or until the program stops reading) and returns the
// answer's status line.
std::string send_chunked(const Program& p, const std::string& command, std::size_t total) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(p.port()));
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string head = "POST /api/invoke/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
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
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST(BridgeLimits, UnannouncedBodyRefusedAtTheCommandsLimit) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  long before = resident_kib(p.pid());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(send_chunked(p, "set_config", 40u << 20), "HTTP/1.1 413 Payload Too Large");
  // What was read up to the limit is given back.
  EXPECT_LT(resident_kib(p.pid()) - before, 20 * 1024);
  // A body under the limit still arrives whole.
  EXPECT_EQ(send_chunked(p, "get_config", 1 << 16), "HTTP/1.1 200 OK");
  EXPECT_TRUE(p.invoke("get_config").ok);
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
    auto res = p->request("POST", "/api/invoke/get_config", {{"X-Brevolin-Token", other->token()}}, "{}",
                          "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
  }
}

}  // namespace
}  // namespace brevolin::testing
