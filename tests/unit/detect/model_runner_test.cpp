/*
 * Tests probe_model_runner against FakeRunner, a loopback server thread that accepts one
 * connection, records the request up to the end of its headers and sends a fixed reply. Each test
 * builds a reply, probes the runner's address through probe, and checks the sessions and warnings
 * left in the scan. The replies cover parsed models, an HTML error page, replies that add nothing,
 * a slow drip, a missing listener and an overlong body.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "detect/model_runner.h"

namespace brevolin {
namespace {

// A fixed clock in milliseconds, so lastActive can be compared exactly.
constexpr std::uint64_t kNow = 1'740'830'400'000;

// A one-connection stand-in for the model runner on a loopback port: it reads the request, then
// answers with `reply`, optionally one byte at a time with a pause between bytes.
class FakeRunner {
 public:
  // Binding to port 0 lets the system pick a free loopback port, which getsockname then reads back
  // into port_.
  explicit FakeRunner(std::string reply,
                      std::chrono::milliseconds drip = std::chrono::milliseconds(0))
      : reply_(std::move(reply)), drip_(drip) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listener_, 1);
    // The thread starts only after listen, so a probe that connects at once finds the socket
    // ready.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeRunner() {
    // Setting stop_ ends a drip early, so join does not wait for the rest of a slow reply.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string request() const { return request_; }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    // Waits at most five seconds for a connection, so a probe that never connects still lets the
    // destructor's join return.
    if (::poll(&p, 1, 5000) <= 0) return;
    int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    char buf[1024];
    // Reads until the blank line that ends the headers, or until the peer closes or errors.
    while (request_.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<std::size_t>(n));
    }
    if (drip_.count() == 0) {
      ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    } else {
      for (char ch : reply_) {
        // Each byte is sent separately and followed by the pause, so a 44-byte reply with a 300 ms
        // drip takes about 13 s.
        if (stop_ || ::send(c, &ch, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(drip_);
      }
    }
    ::close(c);
  }

  std::string reply_;
  std::chrono::milliseconds drip_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string request_;
  std::atomic<bool> stop_{false};
};

// Each probe fills a fresh scan with only the endpoint's address set.
SessionScan probe(const std::string& address) {
  SessionScan scan;
  ModelRunnerEndpoint ep;
  ep.address = address;
  probe_model_runner(scan, kNow, ep);
  return scan;
}

TEST(ModelRunner, LoadedModelsBecomeSessions) {
  // The four entries test defaults: a missing name becomes "model", a negative or fractional
  // size_vram becomes 0, and even a bare number becomes a session.
  FakeRunner runner(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
      R"({"models":[{"name":"llama3:8b","size_vram":5368709120},{"size_vram":-1},{"name":"q","size_vram":1.5},7]})");
  SessionScan scan = probe(runner.address());
  EXPECT_EQ(runner.request(), kModelRunnerRequest);
  EXPECT_TRUE(scan.warnings.empty());
  ASSERT_EQ(scan.sessions.size(), 4u);
  const Session& s = scan.sessions[0];
  EXPECT_EQ(s.id, "ollama:model:llama3:8b");
  EXPECT_EQ(s.name, "llama3:8b");
  EXPECT_EQ(s.tool, SessionTool::ollama);
  EXPECT_EQ(s.memoryBytes, 5'368'709'120u);
  EXPECT_EQ(s.lastActive, kNow);
  EXPECT_EQ(s.entrypoint, "loaded-model");
  EXPECT_FALSE(s.pid);
  EXPECT_FALSE(s.startedAt);
  EXPECT_EQ(scan.sessions[1].id, "ollama:model:model");
  EXPECT_EQ(scan.sessions[1].memoryBytes, 0u);
  EXPECT_EQ(scan.sessions[2].memoryBytes, 0u);
  EXPECT_EQ(scan.sessions[3].name, "model");
}

TEST(ModelRunner, HtmlErrorPageWarnsOnce) {
  FakeRunner runner(
      "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n\r\n<html><body>502</body></html>");
  SessionScan scan = probe(runner.address());
  EXPECT_TRUE(scan.sessions.empty());
  EXPECT_EQ(scan.warnings, std::vector<std::string>{
                               "ollama: /api/ps did not return JSON; loaded models unavailable"});
}

TEST(ModelRunner, RepliesThatAddNothing) {
  const char* replies[] = {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",  // no end of headers
      "HTTP/1.1 200 OK\r\n\r\n{\"models\":[]}",
      "HTTP/1.1 200 OK\r\n\r\n[1,2]",
      "HTTP/1.1 200 OK\r\n\r\n{\"models\":{}}",
      "HTTP/1.1 200 OK\r\n\r\n{\"name\":\"\xff\"}",  // not UTF-8: dropped before parsing
  };
  // Each reply gets its own runner, since a FakeRunner serves one connection.
  for (const char* reply : replies) {
    FakeRunner runner(reply);
    SessionScan scan = probe(runner.address());
    EXPECT_TRUE(scan.sessions.empty()) << reply;
    EXPECT_TRUE(scan.warnings.empty()) << reply;
  }
}

// Only the elapsed time is bounded, because the runner keeps dripping until its destructor sets
// stop_.
TEST(ModelRunner, SlowDripEndsAtTheDeadline) {
  // Each byte arrives inside the receive time-out; only the overall deadline ends the wait.
  FakeRunner runner("HTTP/1.1 200 OK\r\n\r\n{\"models\":[{\"name\":\"m\"}]}",
                    std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  SessionScan scan = probe(runner.address());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(scan.sessions.empty());
  EXPECT_TRUE(scan.warnings.empty());
  // The whole reply takes 13 s to drip: far past the deadline, however busy the machine is.
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(ModelRunner, RefusedOrBadAddress) {
  // Bind and close a port so that nothing listens on it.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  // The port was just freed, so the connection is refused and the scan must stay silent.
  SessionScan scan = probe("127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  EXPECT_TRUE(scan.sessions.empty());
  EXPECT_TRUE(scan.warnings.empty());
  EXPECT_TRUE(probe("localhost:11434").sessions.empty());
  // A port above 65535 is not a valid address and still yields no sessions.
  EXPECT_TRUE(probe("127.0.0.1:99999").sessions.empty());
}

TEST(ModelRunner, LongReplyIsCut) {
  // A 600,000-character name makes the reply too long; it yields no sessions and exactly one
  // warning.
  std::string body = "{\"models\":[{\"name\":\"" + std::string(600'000, 'a') + "\"}]}";
  FakeRunner runner("HTTP/1.1 200 OK\r\n\r\n" + body);
  SessionScan scan = probe(runner.address());
  EXPECT_TRUE(scan.sessions.empty());
  EXPECT_EQ(scan.warnings.size(), 1u);
}

}  // namespace
}  // namespace brevolin
