#include "commands/actions/signalling.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "platform/processes.h"
#include "support/temp_dir.h"

namespace brevolin::actions {
namespace {

using namespace std::chrono_literals;

// A child of this test (its executable lies in the build tree, outside the system's folders).
struct Child {
  pid_t pid = -1;
  explicit Child(bool ignore_term, bool exit_now = false, uid_t as_user = 0) {
    pid = fork();
    if (pid == 0) {
      if (as_user && setuid(as_user) != 0) _exit(3);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that is cut short
      if (ignore_term) signal(SIGTERM, SIG_IGN);
      if (exit_now) _exit(0);
      for (;;) pause();
    }
    usleep(20000);
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  ProcessIdentity identity() const {
    Roots roots;
    const ProcessStart start = process_start(roots, pid).value_or(ProcessStart{});
    return {static_cast<std::uint32_t>(pid), start.seconds, start.ticks};
  }
  bool alive() const { return kill(pid, 0) == 0 && !reaped(); }
  bool reaped() const {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
  }
};

TEST(Signalling, OutcomesForRealChildren) {
  Roots roots;
  Child polite(false), stubborn(true), zombie(false, true);
  usleep(50000);  // the zombie has exited and is not reaped
  ProcessIdentity gone{polite.identity().pid + 1000000, 1};
  ProcessIdentity wrong_start{static_cast<std::uint32_t>(stubborn.pid),
                              stubborn.identity().start_time + 7};
  auto ids = read_process_identities(roots);

  auto t0 = std::chrono::steady_clock::now();
  auto out = signal_group(roots, {polite.identity(), gone, zombie.identity()}, ids, 30s);
  auto took = std::chrono::steady_clock::now() - t0;
  // Targets are taken last to first; the zombie counts as gone at once, not after the grace.
  EXPECT_EQ(out, (std::vector<SignalOutcome>{
                     {gone.pid, SignalResult::already_gone},
                     {static_cast<std::uint32_t>(zombie.pid), SignalResult::terminated},
                     {static_cast<std::uint32_t>(polite.pid), SignalResult::terminated}}));
  EXPECT_LT(took, 20s);  // well inside the grace, however busy the machine

  auto mismatch = signal_group(roots, {wrong_start}, ids, 300ms);
  EXPECT_EQ(mismatch,
            (std::vector<SignalOutcome>{{wrong_start.pid, SignalResult::identity_mismatch}}));
  EXPECT_TRUE(stubborn.alive()) << "a process with a different start time is never signalled";

  auto killed = signal_group(roots, {stubborn.identity()}, read_process_identities(roots), 300ms);
  EXPECT_EQ(killed, (std::vector<SignalOutcome>{
                        {static_cast<std::uint32_t>(stubborn.pid), SignalResult::killed}}));
}

// A pid taken again within the same second has the listed start second but other clock ticks.
// Whether the identities read before the call already show the new process, or still carry the
// listed ticks and only the live check sees the difference, it is not signalled.
TEST(Signalling, ATargetFromTheSameSecondWithOtherTicksIsRefused) {
  Roots roots;
  Child child(false);
  const ProcessIdentity live = child.identity();
  ASSERT_NE(live.start_ticks, 0u);
  ProcessIdentity earlier = live;
  earlier.start_ticks = live.start_ticks ^ 1;
  for (const auto& ids : {read_process_identities(roots), std::vector<ProcessIdentity>{earlier}}) {
    EXPECT_EQ(signal_group(roots, {earlier}, ids, 300ms),
              (std::vector<SignalOutcome>{{live.pid, SignalResult::identity_mismatch}}));
    EXPECT_EQ(quit_apps(roots, {earlier}, ids, 300ms),
              (std::vector<SignalOutcome>{{live.pid, SignalResult::identity_mismatch}}));
    EXPECT_TRUE(child.alive());
  }
  EXPECT_EQ(signal_group(roots, {live}, read_process_identities(roots), 5000ms),
            (std::vector<SignalOutcome>{{live.pid, SignalResult::terminated}}));
}

TEST(Signalling, NeverTouchesOurselvesOrInit) {
  Roots roots;
  auto ids = read_process_identities(roots);
  ProcessIdentity self{static_cast<std::uint32_t>(getpid()),
                       process_start_time(roots, getpid()).value_or(0)};
  ProcessIdentity init{1, process_start_time(roots, 1).value_or(0)};
  auto out = signal_group(roots, {self, init}, ids, 100ms);
  EXPECT_EQ(out, (std::vector<SignalOutcome>{{1, SignalResult::failed},
                                             {self.pid, SignalResult::failed}}));
  EXPECT_TRUE(signal_group(roots, {}, ids, 10s).empty());
}

TEST(Signalling, AnotherUsersProcessFails) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  Roots roots;
  Child other(false, false, 65534);
  // A wait for the process to end would run the whole minute: it never ends.
  auto t0 = std::chrono::steady_clock::now();
  auto out = signal_group(roots, {other.identity()}, read_process_identities(roots), 60s);
  EXPECT_EQ(
      out,
      (std::vector<SignalOutcome>{{static_cast<std::uint32_t>(other.pid), SignalResult::failed}}));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s) << "no wait when nothing was signalled";
  EXPECT_TRUE(other.alive());
}

// Whose a process is weighs both its uids, as grouping does: one that acts as another account
// (its effective uid theirs) is not the user's to stop, though the kernel would let the user.
TEST(Signalling, AProcessActingAsAnotherAccountIsNotSignalled) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start a process acting as another user";
  Roots roots;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  struct Acting {
    pid_t pid = fork();
    ~Acting() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } acting;
  if (acting.pid == 0) {
    // Its effective uid nobody's, its real and saved uid still root's.
    if (setresuid(0, 65534, 0) != 0) _exit(3);
    if (write(ready[1], "x", 1) != 1) _exit(4);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not take the other uid";
  close(ready[0]);
  const ProcessStart start = process_start(roots, acting.pid).value_or(ProcessStart{});
  const ProcessIdentity id{static_cast<std::uint32_t>(acting.pid), start.seconds, start.ticks};
  auto out = signal_group(roots, {id}, read_process_identities(roots), 5s);
  EXPECT_EQ(out, (std::vector<SignalOutcome>{{id.pid, SignalResult::failed}}));
  EXPECT_EQ(waitpid(acting.pid, nullptr, WNOHANG), 0) << "it was signalled";
}

// A process that ends on its own, and is collected, after it was checked and before its signal
// (a shell whose child was signalled just before exits with it) has stopped: it is gone, not a
// process that could not be stopped. The check's read of its start is held on a pipe while the
// process ends.
TEST(Signalling, AProcessThatEndsAsItIsSignalledIsGone) {
  using Call = std::function<std::vector<SignalOutcome>(const Roots&, const ProcessIdentity&,
                                                        const std::vector<ProcessIdentity>&)>;
  const std::pair<const char*, Call> calls[] = {
      {"stop",
       [](const Roots& r, const ProcessIdentity& t, const std::vector<ProcessIdentity>& ids) {
         return signal_group(r, {t}, ids, 5s);
       }},
      {"quit", [](const Roots& r, const ProcessIdentity& t,
                  const std::vector<ProcessIdentity>& ids) { return quit_apps(r, {t}, ids, 5s); }},
  };
  for (const auto& [name, call] : calls) {
    Child child(false);
    const ProcessIdentity id = child.identity();
    const std::string pid = std::to_string(child.pid);
    const auto read_proc = [](const std::string& rel) {
      std::ifstream in("/proc/" + rel);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    testing::TempDir proc;
    proc.write("stat", read_proc("stat"));
    proc.write(pid + "/status", read_proc(pid + "/status"));
    const std::string stat = read_proc(pid + "/stat");
    ASSERT_EQ(mkfifo(proc.file(pid + "/stat").c_str(), 0600), 0);
    Roots roots;
    roots.proc = proc.path;

    std::thread ends([&] {
      // Opened once the check reads it: the process ends and is collected meanwhile.
      int fd = -1;
      for (int tries = 0; fd < 0 && tries < 10000; ++tries) {
        fd = open(proc.file(pid + "/stat").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) usleep(1000);
      }
      kill(child.pid, SIGKILL);
      waitpid(child.pid, nullptr, 0);
      child.pid = -1;
      if (fd < 0 || write(fd, stat.data(), stat.size()) < 0)
        ADD_FAILURE() << "the start was never read";
      if (fd >= 0) close(fd);
    });
    const auto out = call(roots, id, {id});
    ends.join();
    EXPECT_EQ(out, (std::vector<SignalOutcome>{{id.pid, SignalResult::already_gone}})) << name;
  }
}

TEST(Signalling, QuitAppsWaitsAndNeverForces) {
  Roots roots;
  Child polite(false), stubborn(true);
  auto out = quit_apps(roots, {polite.identity(), stubborn.identity()},
                       read_process_identities(roots), 400ms);
  EXPECT_EQ(out, (std::vector<SignalOutcome>{
                     {static_cast<std::uint32_t>(polite.pid), SignalResult::quit},
                     {static_cast<std::uint32_t>(stubborn.pid), SignalResult::still_running}}));
  EXPECT_TRUE(stubborn.alive());
}

}  // namespace
}  // namespace brevolin::actions
