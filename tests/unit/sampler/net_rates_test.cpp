#include "sampler/net_rates.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/linux/tcp_traffic.h"

namespace brevolin {
namespace {

using namespace std::chrono_literals;

TEST(NetRates, RateStepFromTwoSnapshots) {
  NettopCounters c;
  auto t0 = UptimeClock::time_point{} + 1000s;

  NetRates first = advance_counters(c, {{1234, {1000, 500}}, {7, {10, 10}}}, t0);
  EXPECT_TRUE(first.rates.empty()) << "the first read only sets the baseline";
  ASSERT_TRUE(first.taken_at);

  // 2 s later: 1234 grew, 7 shrank (a closed socket), 99 is new, nothing else.
  NetRates second = advance_counters(c, {{1234, {3000, 1500}}, {7, {4, 20}}, {99, {5, 5}}}, t0 + 2s);
  ASSERT_EQ(second.rates.size(), 2u);
  EXPECT_DOUBLE_EQ(second.rates[1234].first, 1000.0);
  EXPECT_DOUBLE_EQ(second.rates[1234].second, 500.0);
  EXPECT_DOUBLE_EQ(second.rates[7].first, 0.0) << "a falling total is 0, never negative";
  EXPECT_DOUBLE_EQ(second.rates[7].second, 5.0);
  EXPECT_FALSE(second.rates.count(99));

  // Reads 0.2 s apart divide by 0.5 s; a clock that went backwards does too.
  NetRates close = advance_counters(c, {{1234, {3100, 1500}}}, t0 + 2200ms);
  EXPECT_DOUBLE_EQ(close.rates[1234].first, 200.0);
  NetRates back = advance_counters(c, {{1234, {3200, 1500}}}, t0);
  EXPECT_DOUBLE_EQ(back.rates[1234].first, 200.0);
  EXPECT_FALSE(back.rates.count(7)) << "ids that disappeared are dropped";
}

TEST(NetRates, SocketLinks) {
  EXPECT_EQ(linux_platform::parse_socket_link("socket:[12345]"), 12345u);
  for (const char* bad : {"socket:[]", "pipe:[12]", "socket:[12", "socket:[1x]", "/dev/null", ""})
    EXPECT_FALSE(linux_platform::parse_socket_link(bad)) << bad;
}

TEST(NetRates, LoopbackAddresses) {
  std::uint32_t a[4] = {};
  inet_pton(AF_INET, "127.0.0.53", a);
  EXPECT_TRUE(linux_platform::is_loopback_address(AF_INET, a));
  inet_pton(AF_INET, "10.1.2.3", a);
  EXPECT_FALSE(linux_platform::is_loopback_address(AF_INET, a));
  inet_pton(AF_INET6, "::1", a);
  EXPECT_TRUE(linux_platform::is_loopback_address(AF_INET6, a));
  inet_pton(AF_INET6, "::ffff:127.0.0.1", a);
  EXPECT_TRUE(linux_platform::is_loopback_address(AF_INET6, a));
  inet_pton(AF_INET6, "2001:db8::1", a);
  EXPECT_FALSE(linux_platform::is_loopback_address(AF_INET6, a));
}

// A real transfer between two of our own sockets: the kernel's counters are read, and because
// the peer is loopback the traffic is not charged to this process.
TEST(NetRates, RealLoopbackTransferIsSeenButNotCharged) {
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(server, 1);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int accepted = accept(server, nullptr, nullptr);
  std::string payload(200000, 'x');
  std::size_t sent = 0;
  char buf[65536];
  std::size_t got = 0;
  while (got < payload.size()) {
    if (sent < payload.size()) {
      ssize_t n = send(client, payload.data() + sent, payload.size() - sent, MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    ssize_t r = recv(accepted, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) got += static_cast<std::size_t>(r);
  }

  auto sockets = linux_platform::read_tcp_traffic();
  ASSERT_TRUE(sockets);
  bool saw_receiver = false;
  for (const auto& s : *sockets)
    if (s.loopback_peer && s.received >= payload.size()) saw_receiver = true;
  EXPECT_TRUE(saw_receiver);

  NettopCounters c;
  ASSERT_TRUE(read_nettop_rates(c));
  EXPECT_FALSE(c.counters.count(static_cast<std::uint32_t>(getpid())));
  close(accepted);
  close(client);
  close(server);
}

}  // namespace
}  // namespace brevolin
