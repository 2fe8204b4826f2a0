#include "sampler/nettop_rates.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/tcp_socket_counters.h"
#include "support/temp_dir.h"
#include "util/unique_fd.h"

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
  NetRates second =
      advance_counters(c, {{1234, {3000, 1500}}, {7, {4, 20}}, {99, {5, 5}}}, t0 + 2s);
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

// This machine's first IPv4 address that is not loopback, if it has one.
std::optional<in_addr> own_outside_address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<in_addr> found;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
        !(i->ifa_flags & IFF_LOOPBACK))
      found = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
  freeifaddrs(list);
  return found;
}

std::uint64_t inode_of(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Two of our own sockets connected over `address`, with `bytes` moved across.
bool transfer(in_addr address, UniqueFd& client, UniqueFd& accepted, std::size_t bytes) {
  UniqueFd server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr = address;
  if (bind(server.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  socklen_t len = sizeof addr;
  getsockname(server.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  listen(server.get(), 1);
  client.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connect(client.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  accepted.reset(accept(server.get(), nullptr, nullptr));
  std::string payload(bytes, 'x');
  std::size_t sent = 0, got = 0;
  char buf[65536];
  while (got < payload.size()) {
    if (sent < payload.size()) {
      ssize_t n = send(client.get(), payload.data() + sent, payload.size() - sent, MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    ssize_t r = recv(accepted.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) got += static_cast<std::size_t>(r);
  }
  return true;
}

// Real transfers between two of our own sockets. Over loopback the kernel's own filter leaves
// both ends out, so nothing is charged to this process; over the machine's outside address the
// counters are read and charged to us.
TEST(NetRates, RealTransfersLoopbackLeftOutOutsideCharged) {
  constexpr std::size_t kBytes = 200000;
  UniqueFd lo_client, lo_accepted;
  ASSERT_TRUE(transfer(in_addr{htonl(INADDR_LOOPBACK)}, lo_client, lo_accepted, kBytes));
  auto sockets = linux_platform::read_tcp_traffic();
  ASSERT_TRUE(sockets);
  for (const auto& s : *sockets)
    EXPECT_TRUE(s.inode != inode_of(lo_client.get()) && s.inode != inode_of(lo_accepted.get()))
        << "a loopback connection came through the filter";
  NettopCounters c;
  ASSERT_TRUE(read_nettop_rates(c));
  EXPECT_FALSE(c.counters.count(static_cast<std::uint32_t>(getpid())));

  const auto outside = own_outside_address();
  if (!outside) GTEST_SKIP() << "no address besides loopback here";
  UniqueFd client, accepted;
  ASSERT_TRUE(transfer(*outside, client, accepted, kBytes));
  sockets = linux_platform::read_tcp_traffic();
  ASSERT_TRUE(sockets);
  bool saw_receiver = false;
  for (const auto& s : *sockets)
    if (s.inode == inode_of(accepted.get())) saw_receiver = s.received >= kBytes;
  EXPECT_TRUE(saw_receiver);
  ASSERT_TRUE(read_nettop_rates(c));
  const auto ours = c.counters.find(static_cast<std::uint32_t>(getpid()));
  ASSERT_NE(ours, c.counters.end());
  EXPECT_GE(ours->second.first, kBytes);
  EXPECT_GE(ours->second.second, kBytes);
}

// Which process holds a socket is learnt by walking the descriptor tables, and walked again
// only when a socket no walk placed appears, or when its holder has ended.
TEST(NetRates, SocketOwnersAreWalkedOnlyWhenSomethingIsNew) {
  testing::TempDir proc;
  const auto hold = [&](int pid, int fd, std::uint64_t inode) {
    std::filesystem::create_directories(proc / (std::to_string(pid) + "/fd"));
    std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]",
                                    proc / (std::to_string(pid) + "/fd/" + std::to_string(fd)));
  };
  const auto let_go = [&](int pid, int fd) {
    std::filesystem::remove(proc / (std::to_string(pid) + "/fd/" + std::to_string(fd)));
  };
  using linux_platform::TcpTraffic;
  SocketOwners owners;
  const auto charge = [&](std::vector<TcpTraffic> s) {
    return linux_platform::charge_sockets(s, owners, proc.path);
  };

  hold(200, 3, 11);
  hold(300, 4, 11);  // shared after a fork: counted once, for the lower pid
  hold(300, 5, 12);
  auto t = charge({{11, 100, 10}, {12, 50, 5}, {13, 0, 0}});
  EXPECT_EQ(t, (ByteTotals{{200, {100, 10}}, {300, {50, 5}}}));
  EXPECT_FALSE(owners.by_inode.count(13)) << "a socket that moved nothing is not placed";

  // Nothing new and every holder alive: no walk, so the cached holder stays charged.
  let_go(300, 5);
  hold(400, 3, 12);
  t = charge({{11, 200, 20}, {12, 60, 6}});
  EXPECT_EQ(t, (ByteTotals{{200, {200, 20}}, {300, {60, 6}}}));

  // The holder of 11 ends: the walk finds it in the other process that held it.
  std::filesystem::remove_all(proc / "200");
  t = charge({{11, 300, 30}, {12, 70, 7}});
  EXPECT_EQ(t, (ByteTotals{{300, {300, 30}}, {400, {70, 7}}}));

  // A socket held by no process we may look into is charged to nobody, and does not make every
  // read walk again; a new socket does.
  t = charge({{11, 300, 30}, {12, 70, 7}, {14, 9, 9}});
  EXPECT_EQ(owners.by_inode.at(14), std::nullopt);
  hold(500, 3, 14);
  t = charge({{11, 300, 30}, {12, 70, 7}, {14, 9, 9}});
  EXPECT_FALSE(t.count(500));
  hold(500, 4, 15);
  t = charge({{11, 300, 30}, {12, 70, 7}, {14, 9, 9}, {15, 1, 1}});
  EXPECT_EQ(t.at(500), (std::pair<std::uint64_t, std::uint64_t>{10, 10}));

  // Closed sockets are forgotten.
  charge({{15, 1, 1}});
  EXPECT_EQ(owners.by_inode.size(), 1u);
}

}  // namespace
}  // namespace brevolin
