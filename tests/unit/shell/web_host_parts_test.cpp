#include <gtest/gtest.h>

#include "shell/hosts/web/asset_pacer.h"
#include "shell/hosts/web/bridge_file.h"
#include "shell/hosts/web/connection_caps.h"
#include "shell/hosts/web/event_streams.h"
#include "shell/hosts/web/page_internals.h"
#include "shell/hosts/web/request_checks.h"

namespace brevolin {
namespace {

TEST(RequestChecks, HostAndOrigin) {
  EXPECT_TRUE(host_allowed("127.0.0.1:8000", 8000));
  EXPECT_TRUE(host_allowed("LOCALHOST:8000", 8000));
  EXPECT_TRUE(host_allowed("[::1]:8000", 8000));
  for (auto h : {"127.0.0.1", "127.0.0.1:8001", "evil.example:8000", "localhost.evil:8000", ""})
    EXPECT_FALSE(host_allowed(h, 8000)) << h;
  EXPECT_TRUE(origin_allowed(std::nullopt, 8000));
  EXPECT_TRUE(origin_allowed("http://localhost:8000", 8000));
  for (auto o : {"null", "http://evil.example", "https://127.0.0.1:8000", "http://127.0.0.1:80"})
    EXPECT_FALSE(origin_allowed(std::string_view(o), 8000)) << o;
}

TEST(RequestChecks, TokenAndMediaType) {
  std::string t = make_token();
  EXPECT_EQ(t.size(), 64u);
  EXPECT_NE(t, make_token());
  EXPECT_TRUE(token_matches(t, t));
  EXPECT_FALSE(token_matches(t.substr(1), t));
  EXPECT_FALSE(token_matches("", ""));
  EXPECT_EQ(bare_media_type(" Application/JSON ; charset=utf-8"), "application/json");
  EXPECT_EQ(bare_media_type("text/plain"), "text/plain");
}

TEST(RequestChecks, RequestHeadWithinLimits) {
  const struct {
    std::string received;
    HeadScan scan;
  } cases[] = {
      {"", HeadScan::Partial},
      {"GET / HTTP/1.1\r\nHost: a\r\n", HeadScan::Partial},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", HeadScan::Whole},
      {"GET / HTTP/1.1\nHost: a\n\nbody", HeadScan::Whole},
      // Four lines where three are allowed, ended or not.
      {"GET / HTTP/1.1\r\na:1\r\nb:1\r\nc:1\r\n\r\n", HeadScan::TooLarge},
      {"GET / HTTP/1.1\r\na:1\r\nb:1\r\nc:1\r\n", HeadScan::TooLarge},
      // 64 bytes allowed: a head that ends on the last of them, one that does not.
      {"GET / HTTP/1.1\r\nX: " + std::string(41, 'x') + "\r\n\r\n", HeadScan::Whole},
      {"GET / HTTP/1.1\r\nX: " + std::string(42, 'x') + "\r\n\r\n", HeadScan::TooLarge},
      {"GET / HTTP/1.1\r\nX: " + std::string(60, 'x'), HeadScan::TooLarge},
      // Blank lines before the request line do not end the head (the server's reader skips
      // them), and they count: the same heads as above, led by one, are over the limits.
      {"\r\nGET / HTTP/1.1\r\nHost: a\r\n", HeadScan::Partial},
      {"\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", HeadScan::Whole},
      {"\n\r\nGET / HTTP/1.1\r\n\r\n", HeadScan::Whole},
      {"\r\nGET / HTTP/1.1\r\na:1\r\nb:1\r\n\r\n", HeadScan::TooLarge},
      {"\r\nGET / HTTP/1.1\r\nX: " + std::string(41, 'x') + "\r\n\r\n", HeadScan::TooLarge},
      {"\r\n\r\n" + std::string(60, 'x'), HeadScan::TooLarge},
      // Where the reader does end it: a third blank line, or one after a line of one byte only
      // when it is a bare line feed.
      {"\r\n\r\n\r\nGET / HTTP/1.1\r\n", HeadScan::Whole},
      {"X\n\nGET", HeadScan::Whole},
      {"X\n\r\nA:1\r\nB:1\r\n\r\n", HeadScan::TooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_request_head(c.received, 64, 3), c.scan) << c.received;
}

TEST(RequestChecks, AcceptedEncoding) {
  const std::pair<const char*, bool> cases[] = {
      {"gzip, deflate, br", true},
      {"BR", true},
      {"gzip;q=1.0, br;q=0.5", true},
      {"br;q=0", false},
      {"br; q=0.0", false},
      {"*", true},
      {"*;q=0", false},
      {"gzip, *", true},
      {"br;q=0, *", false},
      {"gzip, deflate", false},
      {"", false},
      {"brotli", false},
  };
  for (auto [header, accepted] : cases)
    EXPECT_EQ(accepts_encoding(header, "br"), accepted) << header;
}

TEST(AssetPacer, OtherUsersShareABudgetAndTakeTurnsWhileTheOwnUserGoesAtOnce) {
  constexpr std::int64_t kOwn = 1000, kA = 2000, kB = 3000;
  AssetPacer<int> pacer(kOwn, {.bytes_per_second = 100, .burst = 150});
  double now = 50;
  EXPECT_TRUE(pacer.admit(kA, 100, now));
  EXPECT_TRUE(pacer.admit(kB, 100, now));  // the burst is not spent yet: it may be overdrawn once
  EXPECT_FALSE(pacer.admit(kA, 100, now));
  EXPECT_TRUE(pacer.admit(kOwn, 1e9, now));
  EXPECT_EQ(pacer.next_in(now), std::nullopt);
  for (int i : {1, 2, 3}) pacer.wait(kA, i, 100);
  pacer.wait(kB, 4, 100);
  EXPECT_EQ(pacer.next(now), std::nullopt);
  EXPECT_DOUBLE_EQ(*pacer.next_in(now), 0.5);  // the balance is -50 at 100 bytes a second
  // Once anything waits, a new answer queues behind it, even with budget to spare.
  pacer.refund(1000);
  EXPECT_FALSE(pacer.admit(kB, 1, now));
  std::vector<int> order;
  for (double t = now; t < now + 10 && pacer.waiting() > 0; t += 0.25)
    while (auto item = pacer.next(t)) order.push_back(*item);
  EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 3}));
  EXPECT_EQ(pacer.next_in(now + 10), std::nullopt);
}

TEST(EventStreams, NewestFrameReplacesAWaitingOne) {
  std::vector<std::pair<std::string, std::size_t>> changes;
  EventStreams streams([&](const std::string& s, std::size_t n) { changes.emplace_back(s, n); });
  auto w = streams.open("window");
  auto p = streams.open("popover");
  streams.send("window", "frame", "1");
  streams.send("", "theme", "\"dark\"");
  streams.send("window", "frame", "2");
  auto got = w->take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "frame");
  EXPECT_EQ(got[0].data, "2");
  EXPECT_EQ(got[1].name, "theme");
  EXPECT_EQ(p->take().size(), 1u);
  streams.close(w);
  streams.close(w);  // a second close changes nothing
  EXPECT_EQ(streams.count("window"), 0u);
  std::vector<std::pair<std::string, std::size_t>> expected{
      {"window", 1}, {"popover", 1}, {"window", 0}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(format_sse({"frame", "{}"}), "event: frame\ndata: {}\n\n");
}

TEST(ConnectionCaps, TheOwnUserKeepsItsPlacesAndNoPeerTakesEveryPlace) {
  constexpr std::int64_t kOwn = 1000;
  // Two places kept for the own user; the other three are shared by everyone else.
  ConnectionCounts counts({.per_peer = 2, .total = 5}, kOwn);
  struct Step {
    char op;  // '+' admit, '-' release
    std::int64_t peer;
    bool admitted;
  };
  const Step steps[] = {
      {'+', 2001, true},         {'+', 2001, true},
      {'+', 2001, false},                             // its own cap
      {'+', kUnknownPeer, true}, {'+', 2002, false},  // the others' share is taken
      {'+', kOwn, true},         {'+', kOwn, true},
      {'+', kOwn, false},                             // its own cap
      {'-', kOwn, false},        {'+', 2002, false},  // a free place of the own user stays its own
      {'-', 2001, false},        {'+', 2002, true},
      {'-', 4242, false},  // never admitted: nothing changes
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    if (s.op == '+')
      EXPECT_EQ(counts.admit(s.peer), s.admitted) << "step " << i;
    else
      counts.release(s.peer);
  }
  EXPECT_EQ(counts.total(), 4u);
  EXPECT_EQ(counts.of(kOwn), 1u);
  EXPECT_EQ(counts.of(2001), 1u);
  struct Case {
    std::size_t limit, total, per_peer;
  };
  for (auto c : {Case{1024, 512, 256}, Case{65536, 1024, 256}, Case{20, 16, 8}}) {
    EXPECT_EQ(connection_caps_for(c.limit).total, c.total) << c.limit;
    EXPECT_EQ(connection_caps_for(c.limit).per_peer, c.per_peer) << c.limit;
  }
}

TEST(PageInternals, PlacedAtTheStartOfTheHead) {
  std::string html = inject_page_internals("<html><HEAD lang=x><title>t</title></head></html>");
  std::string script = "<script>" + std::string(page_internals_script()) + "</script>";
  EXPECT_EQ(html, "<html><HEAD lang=x>" + script + "<title>t</title></head></html>");
  EXPECT_EQ(inject_page_internals("<p>"), script + "<p>");
}

TEST(BridgeFile, RoundTrip) {
  std::string text = bridge_json({4711, "abc", 99});
  EXPECT_EQ(text, R"({"port":4711,"token":"abc","pid":99})");
  auto back = parse_bridge_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->port, 4711);
  EXPECT_EQ(back->token, "abc");
  EXPECT_EQ(back->pid, 99);
  EXPECT_FALSE(parse_bridge_json(R"({"port":"1","token":"a","pid":1})"));
  EXPECT_FALSE(parse_bridge_json("{"));
}

}  // namespace
}  // namespace brevolin
