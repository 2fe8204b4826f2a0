// A second start beside a copy that takes its request and never answers: the running copy
// stopped from its terminal (Ctrl+Z), or a stand-in that holds the instance lock and takes
// connections it never accepts. The second start gives up within its wait, says so in one
// sentence and ends with 1; an exit signal ends it at once, whenever it comes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/program.h"
#include "harness/test_user.h"
#include "util/unique_fd.h"

namespace brevolin::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kNoAnswer =
    "Brevolin is already running, but it didn't answer, so its window can't be opened from "
    "here.\n";
constexpr const char* kOutOfReach =
    "Brevolin is already running, but without a session bus this start can't reach it to open "
    "its window.\n";

// The second start's wait for the running copy (25 s, shared by every way to reach it), and what
// its own start adds on a busy machine: far below a wait at each way or each attempt.
constexpr auto kGivesUpWithin = 50s;
// Past this, it waited on after all; the bound only keeps a failing test short.
constexpr auto kNoLongerThan = 100s;
// How soon after an exit signal it must be gone: in milliseconds however busy the machine, while
// a signal held until the wait ends takes most of its 25 s.
constexpr auto kAtOnce = 5s;

// What holds the instance lock where the second start looks.
enum class Holder {
  stopped_copy,  // the real program, stopped once its page answered
  socket,        // a stand-in listening on the desktop copy's reopen socket
  bridge,        // a stand-in whose bridge file names a loopback port it listens on
  lock_only,     // a stand-in that holds the lock and nothing else, as a copy stuck in its start
};

const char* name_of(Holder h) {
  switch (h) {
    case Holder::stopped_copy: return "a stopped copy";
    case Holder::socket: return "a stand-in on the reopen socket";
    case Holder::bridge: return "a stand-in named by the bridge file";
    case Holder::lock_only: return "a stand-in holding only the lock";
  }
  return "";
}

// Connections waiting in the accept queue of a listener on 127.0.0.1:`port`: the kernel keeps
// taking them for a stopped process, which never accepts one.
int accept_queue(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", htonl(INADDR_LOOPBACK), port);
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues;
    fields >> slot >> address >> remote >> state >> queues;
    if (address == local && state == "0A")
      return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

// One runtime folder held by `holder`, for one second start at a time (a stopped copy takes
// any number, one after the other).
class Held {
 public:
  explicit Held(Holder holder) {
    if (holder == Holder::stopped_copy) {
      copy_ = std::make_unique<Program>();
      if (!copy_->wait_for_frame()) throw std::runtime_error("no frame:\n" + copy_->output());
      kill(copy_->pid(), SIGSTOP);
      root_ = copy_->root();
      waiting_ = accept_queue(copy_->port());
      return;
    }
    root_ = (fs::temp_directory_path() / "brevolin-it-XXXXXX").string();
    if (!mkdtemp(root_.data())) throw std::runtime_error("mkdtemp");
    const fs::path runtime = fs::path(root_) / "run/app.brevolin.desktop";
    fs::create_directories(fs::path(root_) / "home");
    fs::create_directories(runtime);
    chmod((fs::path(root_) / "run").c_str(), 0700);
    chmod(runtime.c_str(), 0700);
    lock_.reset(open((runtime / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_ || flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("lock");
    if (holder == Holder::socket) {
      listener_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      const std::string path = (runtime / "reopen.socket").string();
      path.copy(a.sun_path, sizeof a.sun_path - 1);
      if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          listen(listener_.get(), 4) != 0)
        throw std::runtime_error("listen on " + path);
    } else if (holder == Holder::bridge) {
      listener_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          listen(listener_.get(), 4) != 0 ||
          getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("listen on loopback");
      std::ofstream(runtime / "bridge.json") << R"({"port":)" << ntohs(a.sin_port)
                                             << R"(,"token":"stand-in","pid":)" << getpid() << "}";
    }
    give_to_test_user(root_);
  }
  ~Held() {
    if (!copy_) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  const std::string& root() const { return root_; }
  std::string output() const { return read_text(root_ + "/output.log"); }

  // Until one more second start's request has reached the holder. A stand-in sees only its
  // first.
  bool wait_for_next_request() {
    ++waiting_;
    if (copy_) {
      const auto end = Clock::now() + kNoLongerThan;
      while (accept_queue(copy_->port()) < waiting_) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
      }
      return true;
    }
    pollfd p{listener_.get(), POLLIN, 0};
    return waiting_ == 1 && poll(&p, 1, static_cast<int>(kNoLongerThan / 1ms)) == 1;
  }

 private:
  std::unique_ptr<Program> copy_;
  std::string root_;
  UniqueFd lock_;
  UniqueFd listener_;  // takes connections and never accepts one
  int waiting_ = 0;    // requests that reached the holder, never taken from its queue
};

struct Ended {
  int status = 0;
  Clock::duration after{};  // from the start, or from the signal
};

// Waits for `pid` to end, `limit` at most (then kills it); how it ended and when, counted from
// `since`.
std::optional<Ended> wait_end(pid_t pid, Clock::time_point since, Clock::duration limit) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - since > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(1ms);
  }
  return Ended{status, Clock::now() - since};
}

class SecondStartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The second starts inherit what this process ignores: a shell starts a background job with
    // SIGINT ignored, and a user's terminal does not.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  }
};

TEST_F(SecondStartTest, BesideACopyThatNeverAnswersItGivesUpWithinItsWait) {
  struct Case {
    Holder holder;
    const char* says;
    std::unique_ptr<Held> held;
    std::size_t said_before = 0;
    pid_t second = -1;
    Clock::time_point started;
  };
  std::vector<Case> cases;
  cases.push_back({Holder::stopped_copy, kNoAnswer});
  cases.push_back({Holder::socket, kNoAnswer});
  cases.push_back({Holder::bridge, kNoAnswer});
  // Nothing took the request, and there is no session bus to ask.
  cases.push_back({Holder::lock_only, kOutOfReach});
  for (Case& c : cases) c.held = std::make_unique<Held>(c.holder);
  // Side by side: each waits its own time.
  for (Case& c : cases) {
    c.said_before = c.held->output().size();
    c.started = Clock::now();
    c.second = Program::spawn(c.held->root(), {}, free_port());
  }
  // Each timed from its own start to its own end, or killed past the bound.
  std::vector<std::optional<Ended>> ended(cases.size());
  for (std::size_t left = cases.size(); left > 0; std::this_thread::sleep_for(1ms)) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      Case& c = cases[i];
      if (c.second < 0) continue;
      int status = 0;
      if (waitpid(c.second, &status, WNOHANG) == c.second)
        ended[i] = Ended{status, Clock::now() - c.started};
      else if (Clock::now() - c.started > kNoLongerThan)
        wait_end(c.second, c.started, 0s);
      else
        continue;
      c.second = -1;
      --left;
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(name_of(cases[i].holder));
    if (!ended[i]) {
      ADD_FAILURE() << "still waiting after " << kNoLongerThan.count() << " s";
      continue;
    }
    std::printf("%s: ended after %.2f s\n", name_of(cases[i].holder),
                std::chrono::duration<double>(ended[i]->after).count());
    EXPECT_LT(ended[i]->after, kGivesUpWithin);
    EXPECT_TRUE(WIFEXITED(ended[i]->status) && WEXITSTATUS(ended[i]->status) == 1)
        << ended[i]->status;
    EXPECT_EQ(cases[i].held->output().substr(cases[i].said_before), cases[i].says);
  }
}

TEST_F(SecondStartTest, BesideACopyThatNeverAnswersAnExitSignalEndsItAtOnce) {
  Held stopped(Holder::stopped_copy);
  for (Holder holder : {Holder::stopped_copy, Holder::socket, Holder::bridge}) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(name_of(holder)) + ", " + strsignal(sig));
      std::unique_ptr<Held> own;
      Held* held = &stopped;
      if (holder != Holder::stopped_copy) held = (own = std::make_unique<Held>(holder)).get();
      const std::size_t said_before = held->output().size();
      const pid_t second = Program::spawn(held->root(), {}, free_port());
      // Once its request waits at the holder, it is past every step of its start.
      if (!held->wait_for_next_request()) {
        ADD_FAILURE() << "the request never came";
        wait_end(second, Clock::now(), 0s);
        continue;
      }
      const auto signalled = Clock::now();
      kill(second, sig);
      const auto ended = wait_end(second, signalled, 15s);
      if (!ended) {
        ADD_FAILURE() << "the signal did not end it";
        continue;
      }
      std::printf("%s, %s: ended %.1f ms after the signal\n", name_of(holder), strsignal(sig),
                  std::chrono::duration<double, std::milli>(ended->after).count());
      EXPECT_LT(ended->after, kAtOnce);
      EXPECT_TRUE(WIFSIGNALED(ended->status) && WTERMSIG(ended->status) == sig) << ended->status;
      EXPECT_EQ(held->output().substr(said_before), "");
    }
  }
}

}  // namespace
}  // namespace brevolin::testing
