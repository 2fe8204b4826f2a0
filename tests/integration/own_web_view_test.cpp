// The desktop host in a session without the desktop's app scopes (no systemd user units, as on
// Xfce or LXQt): the web view's helper processes it starts land in no app of their own, so only
// the program that started them can claim them. They belong to the program's own group and never
// form a "WebKitWebProcess" app. Read back from the per-app usage the program keeps on disk.
// Run as the unprivileged test user when the tests run as root (ownership decides grouping).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "../unit/support/private_bus.h"
#include "harness/process_tree.h"
#include "harness/program.h"
#include "harness/test_user.h"
#include "harness/xvfb.h"

namespace brevolin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long an awaited event may take: a bound that a sanitizer build still meets on a machine
// where other builds and test suites hold every core several times over. Every wait ends as soon
// as its event comes.
constexpr std::chrono::seconds kPatience(240);

bool command_exists(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Web processes of `uid` that another program started: another copy of Brevolin of the same
// account (another test's, with a home of its own). Theirs are no helpers of this program, and
// its usage may rightly hold them under ids of their own.
bool others_web_processes(pid_t program, uid_t uid) {
  const std::vector<pid_t> ours = descendants(program, "WebKit");
  for (pid_t pid : processes_of(uid, "WebKit"))
    if (std::find(ours.begin(), ours.end(), pid) == ours.end()) return true;
  return false;
}

std::size_t full_samples(const std::string& output) {
  std::size_t n = 0;
  for (auto at = output.find("  insights "); at != std::string::npos;
       at = output.find("  insights ", at + 1))
    ++n;
  return n;
}

TEST(OwnWebView, ItsHelpersAreTheProgramsWhateverTheirControlGroup) {
  if (!command_exists("Xvfb") || !command_exists("dbus-daemon"))
    GTEST_SKIP() << "needs Xvfb and dbus-daemon (scripts/deps.sh --test)";
  Xvfb x;
  PrivateBus bus(test_user() ? std::string("runuser -u ") + kTestUser + " -- " : "");
  ASSERT_FALSE(x.display().empty());
  ASSERT_FALSE(bus.address().empty());

  ProgramOptions options;
  options.wait_for_bridge = false;
  options.env = {{"DISPLAY", x.display()},
                 {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                 {"GDK_BACKEND", "x11"},
                 {"NO_AT_BRIDGE", "1"},
                 {"BREVOLIN_PROFILE", "1"}};  // a line per phase of every full sample
  const auto user = test_user();
  const uid_t uid = user ? user->uid : ::getuid();
  // The usage holds another copy's web processes of the same account, if any ran meanwhile, under
  // ids of their own: the program is then run again, in a quieter moment.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Program p(options);
    bool others = false;
    const auto until = [&](const std::function<bool()>& done) {
      for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
        others = others || others_web_processes(p.pid(), uid);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    };
    ASSERT_TRUE(until([&] { return !descendants(p.pid(), "WebKitWebProces").empty(); }))
        << "the web view never started\n"
        << p.output();
    // Two full samples that began after the web view was there.
    const std::size_t seen = full_samples(p.output());
    ASSERT_TRUE(until([&] { return full_samples(p.output()) >= seen + 2; })) << p.output();
    ASSERT_EQ(p.stop(), 0) << p.output();
    if (others) continue;

    const json history = json::parse(read_text(p.support_dir() + "/history.json"), nullptr, false);
    ASSERT_TRUE(history.is_object()) << "no history written";
    bool own = false;
    for (const json& bucket : history["usage_days"]) {
      for (const auto& [id, usage] : bucket[1].items()) {
        // Other accounts' browsers and copies of the program are theirs.
        if (id.starts_with("user:")) continue;
        EXPECT_TRUE(id.find("WebKit") == std::string::npos) << id << " became an app of its own";
        if (usage["name"] == "brevolin") own = true;
      }
    }
    EXPECT_TRUE(own) << history["usage_days"];
    return;
  }
  GTEST_SKIP() << "another copy of the program ran its web view as the same account every time";
}

}  // namespace
}  // namespace brevolin::testing
