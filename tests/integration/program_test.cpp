// The running program: samples, start-up, threads, exit paths and the single instance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "common/child_process.h"
#include "harness/program.h"

namespace brevolin::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Up to 10 seconds for the first frame; its clock, memory total and process count must be nonzero,
// with at least one core listed.
TEST(Program, SamplesLiveWithinSeconds) {
  Program p;
  auto frame = p.wait_for_frame(10s);
  ASSERT_TRUE(frame);
  auto v = nlohmann::json::parse(*frame);
  EXPECT_GT(v["t"].get<std::uint64_t>(), 0u);
  EXPECT_GT(v["system"]["memory"]["total"].get<std::uint64_t>(), 0u);
  EXPECT_GT(v["system"]["processCount"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(v["system"]["cpu"]["perCore"].empty());
  EXPECT_TRUE(v["groups"].is_array());
}

// Every file in the support folder, by name.
std::map<std::string, std::string> support_files(const Program& p) {
  std::map<std::string, std::string> files;
  // Not recursive, and keyed by file name, so comparing with `before` checks both the set of names
  // and each file's content.
  for (const auto& entry : fs::directory_iterator(p.support_dir()))
    files[entry.path().filename().string()] = read_text(entry.path().string());
  return files;
}

// Store files the program cannot read: start-up leaves each as it is and says so; the first
// write that replaces one keeps it first, under a name no earlier copy has.
TEST(Program, DamagedStoresStayUntilReplacedAndEveryCopyIsKept) {
  // config.json is valid JSON, yet the program is still expected to report it unreadable. Because
  // config.json.bad already exists, the copy kept later must take the next free name,
  // config.json.bad.2.
  const std::map<std::string, std::string> before = {
      {"config.json", R"({"fastSecs":0,"onboarded":true,"theme":null})"},
      {"config.json.bad", "an earlier copy"},
      {"actions.json", "[{]"},
      {"history.json", "{\"minutes\":["},
      {"app-loudness.json", "{"},
      {"app-loudness-taps.json", "["},
  };
  ProgramOptions options;
  for (const auto& [name, text] : before)
    options.files[std::string(kSupportDir) + "/" + name] = text;
  Program p(options);
  auto frame = p.wait_for_frame();
  ASSERT_TRUE(frame);
  // Start-up rewrote, renamed and removed nothing: every name and every content is as given.
  EXPECT_EQ(support_files(p), before);
  const std::string warnings = nlohmann::json::parse(*frame)["warnings"].dump();
  for (const char* name : {"config.json", "actions.json", "history.json"})
    EXPECT_NE(warnings.find(std::string("could not read ") + name), std::string::npos) << warnings;
  // No copy is kept at start-up; keeping one happens only when a write replaces the file.
  EXPECT_EQ(warnings.find("kept as"), std::string::npos) << warnings;

  // This write replaces config.json, so the unreadable one is kept first, and the earlier .bad
  // copy must be left untouched.
  EXPECT_TRUE(p.invoke("set_config", R"({"config":{"onboarded":true}})").ok);
  EXPECT_EQ(read_text(p.support_dir() + "/config.json.bad"), "an earlier copy");
  EXPECT_EQ(read_text(p.support_dir() + "/config.json.bad.2"), before.at("config.json"));
  std::string said;
  // Polls the frame up to 150 times, 100 ms apart (15 seconds), until the warning about the kept
  // copy shows up.
  for (int i = 0; i < 150 && said.find("kept as config.json.bad.2") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    said = p.invoke("frame").value;
  }
  EXPECT_NE(said.find("kept as config.json.bad.2"), std::string::npos) << said;
  // history.json.bad can only exist after this stop, since writing history is what keeps the
  // unreadable copy. actions.json is never written, so it stays as given.
  EXPECT_EQ(p.stop(), 0);  // writes history.json
  EXPECT_EQ(read_text(p.support_dir() + "/history.json.bad"), before.at("history.json"));
  EXPECT_EQ(read_text(p.support_dir() + "/actions.json"), before.at("actions.json"));
}

TEST(Program, StartUpWritesNothingIntoTheSupportDirectory) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  // A first frame comes without anything being created in the support folder, in the home's
  // Library folder or in its autostart folder.
  EXPECT_FALSE(fs::exists(p.support_dir()));
  EXPECT_FALSE(fs::exists(p.home() + "/Library"));
  EXPECT_FALSE(fs::exists(p.home() + "/.config/autostart"));
}

TEST(Program, NamedWorkerThreads) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  std::multiset<std::string> names;
  // Each thread is a task entry under /proc with its name in comm; the trailing newline is trimmed
  // before counting.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(p.pid()) + "/task")) {
    std::string comm = read_text(task.path().string() + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    names.insert(comm);
  }
  for (auto name : {"brevolin-sample", "brevolin-nettop", "brevolin-mixer", "brevolin-update"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(Program, TermWritesHistoryAndExitsCleanly) {
  // A fresh program for each signal, since each run ends with the program's exit.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Program p;
    ASSERT_TRUE(p.wait_for_frame());
    kill(p.pid(), sig);
    EXPECT_EQ(p.wait_exit(15s), 0) << sig;
    std::string history = read_text(p.support_dir() + "/history.json");
    // rfind at position 0 is a prefix test: the history must start with its minutes array.
    EXPECT_EQ(history.rfind("{\"minutes\":", 0), 0u) << sig;
    // The bridge file is gone after a clean exit, so no later launch finds a stale bridge.
    EXPECT_FALSE(fs::exists(p.runtime_dir() + "/bridge.json"));
  }
}

TEST(Program, QuitCommandAnswersThenExits) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  auto r = p.invoke("quit_brevolin");
  EXPECT_TRUE(r.ok);
  // The command is answered, with null, before the program goes on to exit.
  EXPECT_EQ(r.value, "null");
  EXPECT_EQ(p.wait_exit(15s), 0);
  EXPECT_TRUE(fs::exists(p.support_dir() + "/history.json"));
}

TEST(Program, FirstWindowByOnboardingAndLaunch) {
  const std::string onboarded = R"({"onboarded":true})";
  struct Case {
    const char* what;
    ProgramOptions options;
    bool opens;
  };
  // Only the first case has no config.json, so it is the only first run. It is also the only case
  // whose description holds "Welcome", which the route check below relies on.
  const Case cases[] = {
      {"first run opens Welcome even at login", {.args = {"--login"}}, true},
      {"onboarded, plain launch",
       {.files = {{std::string(kSupportDir) + "/config.json", onboarded}}},
       true},
      {"onboarded, login launch",
       {.args = {"--login"}, .files = {{std::string(kSupportDir) + "/config.json", onboarded}}},
       false},
      {"onboarded, BREVOLIN_WINDOW empty",
       {.env = {{"BREVOLIN_WINDOW", ""}},
        .files = {{std::string(kSupportDir) + "/config.json", onboarded}}},
       false},
  };
  for (const auto& c : cases) {
    Program p(c.options);
    ASSERT_TRUE(p.wait_for_frame()) << c.what;
    // Waits 5 seconds when a window is expected, and only 1 second to confirm that none opens.
    EXPECT_EQ(!p.wait_opened(c.opens ? 5s : 1s).empty(), c.opens) << c.what;
    auto route = p.invoke("take_route").value;
    // The route is "welcome" only for the first run that opened a window; otherwise it is null.
    EXPECT_EQ(route, c.opens && std::string(c.what).find("Welcome") != std::string::npos
                         ? "\"welcome\""
                         : "null")
        << c.what;
    // Without a window the person is told so, and where the page is, never its key.
    const std::string out = p.output();
    // The no-window message is present exactly when no window opened.
    EXPECT_EQ(out.find("It runs without a window; starting Brevolin again opens one.") ==
                  std::string::npos,
              c.opens)
        << c.what << ": " << out;
    EXPECT_NE(out.find("file://" + p.runtime_dir() + "/launch.html"), std::string::npos)
        << c.what << ": " << out;
    // The launch page carries the key in its fragment, while the printed output must never contain
    // the key.
    EXPECT_NE(read_text(p.runtime_dir() + "/launch.html").find("#token=" + p.token()),
              std::string::npos)
        << c.what;
    EXPECT_EQ(out.find(p.token()), std::string::npos) << c.what;
  }
}

TEST(Program, WelcomeWaitsOnlyWhileTheFirstRunIsUnfinished) {
  // A first run whose Welcome was finished in another window (or whose settings were written
  // before any window took the route): the next window opens on the interface.
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  // The keys list names the setting to be written, which marks the first run finished before any
  // window took the route.
  auto done = p.invoke("set_config", R"({"config":{"onboarded":true},"keys":["onboarded"]})");
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(p.invoke("take_route").value, "null");
}

TEST(Program, SecondLaunchAsksTheFirstToReopen) {
  Program p({.env = {{"BREVOLIN_WINDOW", "1"}},
             .files = {{std::string(kSupportDir) + "/config.json", R"({"onboarded":true})"}}});
  ASSERT_TRUE(p.wait_for_frame());
  // No window at start, so a window seen later can only come from the second launch's request.
  ASSERT_TRUE(p.wait_opened(1s).empty());
  // Ended (and reaped) when it has not left by then.
  const auto status = wait_bounded(Program::spawn(p.root(), {}, free_port()), 90s);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // The second launch exits 0 after handing off, and the first keeps running.
  EXPECT_TRUE(p.running());
  // The first instance opened its window for the user.
  EXPECT_EQ(p.wait_opened().size(), 1u);
  // The second says so and where the launch page is, without the key.
  std::string out = p.output();
  EXPECT_NE(out.find("it was asked to open its window"), std::string::npos) << out;
  EXPECT_NE(out.find("file://" + p.runtime_dir() + "/launch.html"), std::string::npos) << out;
  EXPECT_EQ(out.find(p.token()), std::string::npos);
}

// Every file and folder below `dir`, for seeing that nothing was made or removed.
std::set<std::string> tree_of(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  // The error_code form means a missing folder gives an empty set instead of throwing, and the
  // loop stops at the first error.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.insert(it->path().string());
  return out;
}

TEST(Program, CommandLineAnswersWithoutStartingOrReachingTheRunningOne) {
  Program p({.env = {{"BREVOLIN_WINDOW", "1"}},
             .files = {{std::string(kSupportDir) + "/config.json", R"({"onboarded":true})"}}});
  ASSERT_TRUE(p.wait_for_frame());
  ASSERT_TRUE(p.wait_opened(1s).empty());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {{"--help"},
       0,
       {"Usage:", "--web", "--login", "--version", "BREVOLIN_PORT", "BREVOLIN_PROFILE",
        "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "GTK_THEME",
        "LIBGL_ALWAYS_SOFTWARE", "WAYLAND_DISPLAY", "whatever its value"}},
      {{"-h"}, 0, {"Usage:"}},
      {{"--version"}, 0, {"Brevolin " BREVOLIN_VERSION "\n"}},
      {{"--web", "--version"}, 0, {"Brevolin " BREVOLIN_VERSION "\n"}},
      {{"--bogus"}, 2, {"--bogus", "--help"}},
      {{"--login=1"}, 2, {"--login", "--help"}},
      {{"extra"}, 2, {"extra", "--help"}},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0];
    const auto home = tree_of(p.home());
    const auto run = tree_of(p.root() + "/run");
    // The spawned launches write into the same output as p, so only the text after this offset
    // belongs to this case.
    const std::size_t before = p.output().size();
    const auto status = wait_bounded(Program::spawn(p.root(), {.args = c.args}, free_port()), 90s);
    ASSERT_TRUE(status && WIFEXITED(*status)) << what;
    EXPECT_EQ(WEXITSTATUS(*status), c.status) << what;
    const std::string out = p.output().substr(before);
    for (const std::string& s : c.says)
      EXPECT_NE(out.find(s), std::string::npos) << what << ": " << out;
    // A usage error is a single line naming the bad argument and pointing to --help.
    if (c.status == 2) {
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    // Neither the home nor the run folder gained or lost an entry, so nothing was started and no
    // request reached the running one.
    EXPECT_EQ(tree_of(p.home()), home) << what;
    EXPECT_EQ(tree_of(p.root() + "/run"), run) << what;
  }
  // The running one was never asked to open its window.
  EXPECT_TRUE(p.wait_opened(1s).empty());
  EXPECT_TRUE(p.running());
}

TEST(Program, ProfileLinesPerFullSample) {
  // The variable is set but empty, and the phase lines are still expected.
  Program p({.env = {{"BREVOLIN_PROFILE", ""}}});
  ASSERT_TRUE(p.wait_for_frame());
  EXPECT_EQ(p.stop(), 0);
  std::string out = p.output();
  // The names are padded as printed. Each phase must appear at least once, given the frame already
  // seen and the stop.
  for (auto phase :
       {"  machine    ", "  processes  ", "  detect     ", "  group      ", "  insights   "})
    EXPECT_NE(out.find(phase), std::string::npos) << phase;
}

}  // namespace
}  // namespace brevolin::testing
