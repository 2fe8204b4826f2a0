// The bridge's connections once they end, and while they wait: every one that ends, by either
// side, gives back its descriptor and its place in the caps at once, and request heads another
// account holds part-way cost the main loop next to nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "harness/program.h"
#include "harness/raw_client.h"
#include "harness/test_user.h"

namespace brevolin::testing {
namespace {

using namespace std::chrono_literals;

std::string invoke_head(const Program& p, const std::string& command) {
  return "POST /api/invoke/" + command +
         " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
         "\r\nX-Brevolin-Token: " + p.token() +
         "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
}

// Sends `request` on a fresh connection and reads the answer, leaving the connection open; -1
// when none could be made.
int answered_on_new_connection(const Program& p, const std::string& request, std::string& answer) {
  int fd = connect_loopback(p.port());
  if (fd < 0) return -1;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  answer = read_answer(fd);
  return fd;
}

// How many of `n` requests on fresh connections, each closed by the client after its answer, are
// answered with `status`.
int answered_and_closed(const Program& p, const std::string& request, const std::string& status,
                        int n) {
  int answered = 0;
  for (int i = 0; i < n; ++i) {
    std::string answer;
    int fd = answered_on_new_connection(p, request, answer);
    if (fd < 0) continue;
    answered += status_line(answer) == status;
    close(fd);
  }
  return answered;
}

// Calls kept open by the program for the next request, which the client closes instead.
int calls_closed_by_the_client(const Program& p, int n) {
  return answered_and_closed(p, invoke_head(p, "get_config"), "HTTP/1.1 200 OK", n);
}

// Of `n` connections that make one call each and then wait, how many the program ends itself
// (for want of a next request) within `limit`.
int kept_connections_ended_by_the_program(const Program& p, int n, std::chrono::seconds limit) {
  const std::string call = invoke_head(p, "get_config");
  std::vector<pollfd> held;
  for (int i = 0; i < n; ++i) {
    std::string answer;
    int fd = answered_on_new_connection(p, call, answer);
    if (fd >= 0 && status_line(answer) == "HTTP/1.1 200 OK") held.push_back({fd, POLLIN, 0});
  }
  int ended = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (std::size_t open = held.size(); open > 0 && std::chrono::steady_clock::now() < until;) {
    poll(held.data(), held.size(), 500);
    for (pollfd& h : held) {
      if (h.fd < 0 || h.revents == 0) continue;
      char byte = 0;
      ended += recv(h.fd, &byte, 1, MSG_DONTWAIT) == 0;
      close(h.fd);
      h.fd = -1;  // poll passes it over from now on
      --open;
    }
  }
  for (const pollfd& h : held)
    if (h.fd >= 0) close(h.fd);
  return ended;
}

// Event streams opened, greeted and cut by the client; how many were greeted.
int streams_cut_by_the_client(const Program& p, int n) {
  const std::string ask =
      "GET /api/events?surface=popover HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
      "\r\nX-Brevolin-Token: " + p.token() + "\r\n\r\n";
  int greeted = 0;
  for (int i = 0; i < n; ++i) {
    int fd = connect_loopback(p.port());
    if (fd < 0) continue;
    send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    greeted += read_until(fd, ": connected", 10).find(": connected") != std::string::npos;
    close(fd);
  }
  return greeted;
}

// Refused requests of the user's (a command path that does not exist), each answered and then
// closed by the client.
int refusals_answered(const Program& p, int n) {
  const std::string call = invoke_head(p, "get_config");
  return answered_and_closed(p, "POST /api/nothing" + call.substr(call.find(" HTTP/1.1")),
                             "HTTP/1.1 404 Not Found", n);
}

// Waits for the program's sockets to come down to `most`; how many it has then.
std::size_t sockets_down_to(pid_t pid, std::size_t most) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  std::size_t now = open_sockets(pid);
  while (now > most && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(100ms);
    now = open_sockets(pid);
  }
  return now;
}

ProgramOptions criticals_fatal() {
  ProgramOptions options;
  options.env["G_DEBUG"] = "fatal-criticals";
  return options;
}

// The program's sockets once the user's first calls came and went.
std::size_t sockets_after_first_calls(const Program& p) {
  as_program_user([&] { return std::to_string(calls_closed_by_the_client(p, 2)); });
  return open_sockets(p.pid());
}

// The program answers on, every connection gave back its socket, and GLib found nothing wrong.
void expect_every_connection_let_go(Program& p, std::size_t sockets_before) {
  ASSERT_TRUE(p.running()) << p.output();
  EXPECT_TRUE(p.invoke("get_config").ok) << p.output();
  constexpr std::size_t kOthersMoment = 4;
  EXPECT_LE(sockets_down_to(p.pid(), sockets_before + kOthersMoment),
            sockets_before + kOthersMoment)
      << sockets_before << " at the start";
  EXPECT_EQ(p.output().find("CRITICAL"), std::string::npos) << p.output();
}

// Far more connections than the user's 256 places, each ending one way or another: every one
// answered, and the program's sockets back where they were (its other descriptors follow the
// machine's processes). They may differ by the few its other work opens for a moment.
TEST(BridgeConnections, EveryConnectionThatEndsGivesBackItsPlaceAndDescriptor) {
  Program p;
  as_program_user([&] { return std::to_string(calls_closed_by_the_client(p, 2)); });
  const std::size_t start = open_sockets(p.pid());
  const std::string counts = as_program_user([&] {
    // One after the other, in this order.
    std::string out = std::to_string(calls_closed_by_the_client(p, 1000));
    out += " " + std::to_string(kept_connections_ended_by_the_program(p, 50, 120s));
    out += " " + std::to_string(refusals_answered(p, 100));
    out += " " + std::to_string(streams_cut_by_the_client(p, 100));
    return out + " " + std::to_string(calls_closed_by_the_client(p, 300));
  });
  EXPECT_EQ(counts, "1000 50 100 100 300");
  constexpr std::size_t kOthersMoment = 4;
  EXPECT_LE(sockets_down_to(p.pid(), start + kOthersMoment), start + kOthersMoment)
      << start << " at the start";
  EXPECT_TRUE(p.invoke("get_config").ok);
}

// The status lines of the answers that follow each other in `received`, one per line.
std::string status_lines(const std::string& received) {
  std::string out;
  for (std::size_t at = 0; at < received.size();) {
    const std::size_t head = received.find("\r\n\r\n", at);
    if (head == std::string::npos) break;
    out += status_line(received.substr(at)) + "\n";
    const std::size_t length = received.find("\r\nContent-Length: ", at);
    at = head + 4 + (length < head ? std::stoul(received.substr(length + 18)) : 0);
  }
  return out;
}

// Two and three calls sent at once, the client's side then shut: every call is answered before
// the program ends the connection, though the program has read the later ones before it sees the
// end. Each answer's status line, one per line, and how the connection ended.
// Sends `requests` at once on a fresh connection and shuts the client's side: the status lines of
// the answers, one per line, and how the connection ended ("closed", or "not closed" within 10 s).
std::string sent_then_shut(const Program& p, const std::string& requests) {
  int fd = connect_loopback(p.port());
  if (fd < 0) return "no connection";
  send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  bool ended = false;
  const std::string received = read_to_end(fd, 10, ended);
  close(fd);
  return status_lines(received) + (ended ? "closed" : "not closed");
}

TEST(BridgeConnections, PipelinedCallsBeforeAHalfCloseAreAllAnswered) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame(60s));
  for (int calls : {2, 3}) {
    const std::string answers = as_program_user([&] {
      std::string requests;
      for (int i = 0; i < calls; ++i) requests += invoke_head(p, "get_config");
      return sent_then_shut(p, requests);
    });
    std::string wanted;
    for (int i = 0; i < calls; ++i) wanted += "HTTP/1.1 200 OK\n";
    EXPECT_EQ(answers, wanted + "closed") << calls << " calls";
  }
  EXPECT_TRUE(p.invoke("get_config").ok);
}

// Requests sent together before a half-close are handed to the server one at a time; when one
// ends cut off rather than answered (an event stream whose reader is gone, a body the half-close
// cut short), the connection is let go of once, and nothing freed is touched: with GLib's criticals
// fatal the program answers on.
TEST(BridgeConnections, AHandedBackRequestThatIsCutOffIsLetGoOfOnce) {
  Program p(criticals_fatal());
  ASSERT_TRUE(p.wait_for_frame(60s));
  const std::string call = invoke_head(p, "get_config");
  const std::string events =
      "GET /api/events?surface=window HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
      "\r\nX-Brevolin-Token: " + p.token() + "\r\n\r\n";
  std::string long_body = call;
  long_body.replace(long_body.find("Content-Length: 2"), 17, "Content-Length: 9");
  const struct {
    const char* name;
    std::string requests;
  } shapes[] = {
      {"a call, then an event stream", call + events},
      {"a call, then a call whose body is cut short", call + long_body},
      {"a call, an event stream and a call", call + events + call},
  };
  for (const auto& shape : shapes) {
    const std::string answers = as_program_user([&] {
      std::string all;
      for (int i = 0; i < 20; ++i) all += sent_then_shut(p, shape.requests) + "\n";
      return all;
    });
    EXPECT_EQ(answers.find("no connection"), std::string::npos) << shape.name << ":\n" << answers;
    EXPECT_EQ(answers.find("not closed"), std::string::npos) << shape.name << ":\n" << answers;
    ASSERT_TRUE(p.invoke("get_config").ok) << shape.name << "\n" << p.output();
  }
  EXPECT_EQ(p.output().find("CRITICAL"), std::string::npos) << p.output();
  EXPECT_EQ(p.output().find("WARNING"), std::string::npos) << p.output();
}

// Connections that end before a request begins: ended with nothing sent, or reset the moment the
// next request's first bytes went out on a kept one (the reset can take those bytes with it before
// the server reads them). Each is let go of, its place and descriptor given back, and with GLib's
// criticals fatal the program answers on, past the time a kept connection waits.
TEST(BridgeConnections, AConnectionThatEndsBeforeItsRequestBeginsIsLetGo) {
  Program p(criticals_fatal());
  ASSERT_TRUE(p.wait_for_frame(60s));
  const std::size_t start = sockets_after_first_calls(p);
  const std::string call = invoke_head(p, "get_config");
  const std::string counts = as_program_user([&] {
    // More than the user's 256 places, each ended by the client with nothing sent.
    std::vector<pollfd> quiet;
    for (int i = 0; i < 300; ++i) {
      int fd = connect_loopback(p.port());
      if (fd < 0) continue;
      shutdown(fd, SHUT_WR);
      quiet.push_back({fd, POLLIN, 0});
    }
    int ended = 0;
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (ended < static_cast<int>(quiet.size()) && std::chrono::steady_clock::now() < until) {
      poll(quiet.data(), quiet.size(), 500);
      for (pollfd& q : quiet) {
        if (q.fd < 0 || q.revents == 0) continue;
        close(q.fd);
        q.fd = -1;  // poll passes it over from now on
        ++ended;
      }
    }
    for (const pollfd& q : quiet)
      if (q.fd >= 0) close(q.fd);
    int answered = 0;
    for (int i = 0; i < 300; ++i) {
      std::string answer;
      int fd = answered_on_new_connection(p, call, answer);
      if (fd < 0) continue;
      answered += status_line(answer) == "HTTP/1.1 200 OK";
      send(fd, "POST", 4, MSG_NOSIGNAL);
      linger now{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      close(fd);
    }
    return std::to_string(ended) + " " + std::to_string(answered);
  });
  EXPECT_EQ(counts, "300 300");
  std::this_thread::sleep_for(12s);
  expect_every_connection_let_go(p, start);
}

// Calls of the user's with the first bytes of another sent after them (a stray byte, a method, half
// a head), then reset: before the answer, once its first byte came, or once it all came. The
// server is handed one request at a time; what follows one is the listener's, and a reset at any
// of these points lets the connection go once. From 16 threads, 10,000 connections: with GLib's
// criticals fatal the program lives, answers on, and gives back every socket.
TEST(BridgeConnections, ACallWithBytesPastItThenAResetIsLetGo) {
  Program p(criticals_fatal());
  ASSERT_TRUE(p.wait_for_frame(60s));
  const std::size_t start = sockets_after_first_calls(p);
  const std::string call = invoke_head(p, "get_config");
  const std::string strays[] = {"P", "GET", call.substr(0, call.find("Host: ") + 9)};
  constexpr int kThreads = 16, kEach = 625;
  const std::string made = as_program_user([&] {
    std::atomic<int> reset{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          int fd = connect_loopback(p.port());
          if (fd < 0) continue;
          timeval tv{10, 0};
          setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
          const std::string sent = call + strays[(i + t) % 3];
          send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
          if (const int when = (i / 3 + t) % 3; when == 1) {
            char first = 0;
            recv(fd, &first, 1, 0);
          } else if (when == 2) {
            read_answer(fd);
          }
          linger now{1, 0};
          setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
          close(fd);
          ++reset;
        }
      });
    for (std::thread& thread : threads) thread.join();
    return std::to_string(reset.load());
  });
  EXPECT_EQ(made, std::to_string(kThreads * kEach));
  expect_every_connection_let_go(p, start);
}

// The user's whole share of places, each holding a call whose body has not all come: every
// request the server holds at once is looked at as it begins (a check that some of them missed
// would let them through unchecked), and each is answered once its body comes. With GLib's
// criticals fatal the program answers on.
TEST(BridgeConnections, EveryRequestHeldAtOnceIsLookedAt) {
  Program p(criticals_fatal());
  ASSERT_TRUE(p.wait_for_frame(60s));
  sockets_after_first_calls(p);
  std::this_thread::sleep_for(1s);  // their places given back: the user has all 256 again
  const std::size_t start = open_sockets(p.pid());
  std::string call = invoke_head(p, "get_config");
  call.pop_back();  // the body's last byte comes once every call is held
  const std::string answers = as_program_user([&] {
    std::vector<int> held;
    for (int i = 0; i < 256; ++i) {
      int fd = connect_loopback(p.port());
      if (fd < 0) continue;
      send(fd, call.data(), call.size(), MSG_NOSIGNAL);
      held.push_back(fd);
    }
    std::this_thread::sleep_for(2s);
    int answered = 0;
    for (int fd : held) {
      send(fd, "}", 1, MSG_NOSIGNAL);
      answered += status_line(read_answer(fd)) == "HTTP/1.1 200 OK";
      close(fd);
    }
    return std::to_string(answered) + " of " + std::to_string(held.size());
  });
  EXPECT_EQ(answers, "256 of 256") << p.output();
  expect_every_connection_let_go(p, start);
  EXPECT_EQ(p.output().find("WARNING"), std::string::npos) << p.output();
}

// The parts of a request head: the request line and `bytes` more, in header lines, unended.
std::string partial_head(const Program& p, std::size_t bytes) {
  std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) + "\r\n";
  while (head.size() < bytes) head += "X-Filler: " + std::string(150, 'x') + "\r\n";
  return head.substr(0, bytes);
}

// A head another account sends in small pieces, pausing half-way, is served once whole: looked
// at again while it grows, waited for at the socket while it pauses, and handed on when its last
// piece comes.
TEST(BridgeConnections, AHeadSentInPiecesIsServedOnceWhole) {
  if (!test_user()) GTEST_SKIP() << "needs root: the client must be another account";
  Program p;
  ASSERT_TRUE(p.wait_for_frame(60s));
  const std::string head = partial_head(p, 1500) + "\r\nConnection: close\r\n\r\n";
  int fd = connect_loopback(p.port());
  ASSERT_GE(fd, 0);
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  constexpr std::size_t kPiece = 16;
  for (std::size_t at = 0; at < head.size(); at += kPiece) {
    const std::string piece = head.substr(at, kPiece);
    send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(at / kPiece == head.size() / kPiece / 2 ? 600ms : 3ms);
  }
  const std::string answer = read_answer(fd);
  close(fd);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  EXPECT_TRUE(p.invoke("get_config").ok);
}

// Heads another account holds part-way where a peek of the socket cannot see all that came: one
// with an urgent byte in it, and one sent a byte a segment (each its own record) until the
// socket's buffer is under pressure. The main loop must not wake for them again and again: while
// the user calls every 100 ms, it runs for little more than the calls need and sleeps between
// them. Counted against the calls rather than the time, which a machine with every core busy
// stretches: there a loop that spins gets little of a processor too, but never sleeps.
TEST(BridgeConnections, HeadsHeldPartWayCostTheMainLoopLittle) {
  if (!test_user()) GTEST_SKIP() << "needs root: the client must be another account";
  Program p;
  // Past the start-up's own work on the main thread.
  ASSERT_TRUE(p.wait_for_frame(60s));
  std::vector<int> held;
  const std::string lead = partial_head(p, 120), rest = "X-After: 1\r\n";
  for (int i = 0; i < 10; ++i) {
    int fd = connect_loopback(p.port());
    ASSERT_GE(fd, 0);
    send(fd, lead.data(), lead.size(), MSG_NOSIGNAL);
    send(fd, "!", 1, MSG_NOSIGNAL | MSG_OOB);
    send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    held.push_back(fd);
  }
  const std::string trickled = partial_head(p, 7900);
  for (int i = 0; i < 10; ++i) {
    int fd = connect_loopback(p.port());
    ASSERT_GE(fd, 0);
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A peer whose window is shut stops taking bytes: what went is held all the same.
    timeval tv{0, 200'000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    for (char byte : trickled)
      if (send(fd, &byte, 1, MSG_NOSIGNAL | MSG_EOR) != 1) break;
    held.push_back(fd);
  }
  // Three seconds of the main thread, well within the ten the heads have.
  const ThreadTime before = main_thread_time(p.pid());
  int calls = 0, answered = 0;
  for (const auto until = std::chrono::steady_clock::now() + 3s;
       std::chrono::steady_clock::now() < until; ++calls) {
    answered += p.invoke("get_config").ok;
    std::this_thread::sleep_for(100ms);
  }
  const ThreadTime after = main_thread_time(p.pid());
  const double ms = static_cast<double>(after.running - before.running) / 1e6;
  const auto slept = after.sleeps - before.sleeps;
  std::printf("the main thread ran %.1f ms and slept %llu times for %d calls\n", ms,
              static_cast<unsigned long long>(slept), calls);
  EXPECT_EQ(answered, calls);
  EXPECT_LT(ms, 20.0 * calls) << "ms on a processor for " << calls << " calls, sleeping " << slept
                              << " times";
  EXPECT_GE(2 * slept, static_cast<std::uint64_t>(calls))
      << "sleeps for " << calls << " calls, " << ms << " ms on a processor";
  for (int fd : held) close(fd);
}

}  // namespace
}  // namespace brevolin::testing
