// A test process that ends before its fixtures put away what they started leaves nothing
// running: not the program, the program's web processes, the test's X server (Xvfb) or its bus.
// The desktop tests' own fixture is ended midway: killed (as ctest 3.25 kills a test past its
// time: the process tree stopped and killed from the leaves up, or the test process alone),
// terminated, or ended by exit() in the middle of a test, as Xlib's own error handler does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.h"
#include "harness/process_tree.h"

#ifndef BREVOLIN_DESKTOP_HOST_TEST
#error "BREVOLIN_DESKTOP_HOST_TEST must name the desktop tests' binary"
#endif

namespace brevolin::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// As long as any awaited event of the desktop tests: the program's start under a sanitizer on a
// loaded machine.
constexpr auto kPatience = 240s;

std::string read_file(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A process as /proc has it now: its command and start time, or none once it has ended (a
// zombie has ended).
struct Seen {
  std::string command;
  std::string start;
};
std::optional<Seen> seen(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  // From the state on: the start time is the 20th.
  if (f.size() < 20 || f[0] == "Z" || f[0] == "X") return std::nullopt;
  return Seen{stat.substr(open + 1, close - open - 1), f[19]};
}

// As ctest's process killer does: stops the process, then each of its children (found by their
// parent) the same way, kills them, and then the process.
void kill_tree(pid_t pid) {
  ::kill(pid, SIGSTOP);
  for (pid_t child : descendants(pid, ""))
    if (const auto row = read_file("/proc/" + std::to_string(child) + "/stat"); !row.empty()) {
      const std::size_t close = row.rfind(')');
      int parent = 0;
      if (close != std::string::npos &&
          std::sscanf(row.c_str() + close + 2, "%*c %d", &parent) == 1 && parent == pid)
        kill_tree(child);
    }
  ::kill(pid, SIGKILL);
}

struct Ending {
  const char* name;
  int signal;         // sent to the test process; 0: none
  bool tree = false;  // to its whole process tree, as ctest does
  bool by_exit = false;
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class LeftRunning : public ::testing::TestWithParam<Ending> {};

TEST_P(LeftRunning, NothingOfATestEndedMidwayIsLeft) {
  const Ending& ending = GetParam();
  char dir[] = "/tmp/brevolin-left-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string log = std::string(dir) + "/test.log";
  std::vector<std::string> env = {"GTEST_COLOR=no"};
  if (ending.by_exit) env.push_back("BREVOLIN_END_BY_EXIT=1");
  const pid_t test = spawn_process(
      {BREVOLIN_DESKTOP_HOST_TEST, "--gtest_filter=DesktopHostTest.DISABLED_RunsUntilEnded",
       "--gtest_also_run_disabled_tests"},
      {.env = environment_with(env), .output = log});
  ASSERT_GT(test, 0);

  // What it started, as it tells it once its program's web processes run, and as this process
  // sees it then: each with its start time, so a number used again later is not taken for it.
  std::map<pid_t, Seen> started;
  const auto end = Clock::now() + kPatience;
  std::string told;
  while (Clock::now() < end && ::waitpid(test, nullptr, WNOHANG) == 0) {
    const std::string text = read_file(log);
    if (const auto at = text.find("running:"); at != std::string::npos) {
      if (const auto eol = text.find('\n', at); eol != std::string::npos) {
        told = text.substr(at + 8, eol - at - 8);
        break;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  std::istringstream pids(told);
  for (pid_t pid; pids >> pid;)
    if (const auto s = seen(pid)) started[pid] = *s;
  if (!ending.by_exit)
    for (pid_t pid : descendants(test, ""))
      if (const auto s = seen(pid)) started[pid] = *s;
  ASSERT_FALSE(told.empty()) << "the desktop test never ran its program:\n" << read_file(log);

  if (ending.tree)
    kill_tree(test);
  else if (ending.signal)
    ::kill(test, ending.signal);
  const auto status = wait_bounded(test, kPatience);
  EXPECT_TRUE(status.has_value()) << "the test process did not end";

  // Whatever is still there a while after: the web processes see their program go, the rest is
  // ended at once.
  const auto still_running = [&] {
    // What ends below this process (when it takes in orphans) is reaped here.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::map<pid_t, Seen> left;
    for (const auto& [pid, was] : started)
      if (const auto now = seen(pid); now && now->start == was.start) left[pid] = *now;
    return left;
  };
  auto left = still_running();
  for (auto until = Clock::now() + 30s; !left.empty() && Clock::now() < until;
       left = still_running())
    std::this_thread::sleep_for(200ms);
  std::string named;
  for (const auto& [pid, s] : left) named += " " + std::to_string(pid) + " (" + s.command + ")";
  EXPECT_TRUE(left.empty()) << "still running after the test process ended:" << named << "\n"
                            << read_file(log);
  // This test leaves nothing either.
  for (const auto& [pid, s] : left) ::kill(pid, SIGKILL);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(, LeftRunning,
                         ::testing::Values(Ending{"killed", SIGKILL},
                                           Ending{"timedout", SIGKILL, true},
                                           Ending{"terminated", SIGTERM},
                                           Ending{"exited", 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brevolin::testing
