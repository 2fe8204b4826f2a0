// A program's helpers and crash handlers in the grouping, where its executable cannot be read:
// what can be read of another account's processes (the kernel's name for each, where a helper's
// first word points) makes their browser one entry, as the user's own is, and keeps programs
// apart that only look alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/grouping.h"
#include "support/browser_tree.h"
#include "support/grouping_world.h"

namespace brevolin {
namespace {

using namespace brevolin::testing;

constexpr std::uint32_t kOther = kMe + 1;

std::vector<std::int32_t> pids_of(const LaunchedBrowser& b) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < LaunchedBrowser::kCount; ++i) out.push_back(b.first_pid + i);
  return out;
}

// However the browser was started (by its path, through a launcher that runs it with
// `exec -a "$0"`, as `./chromium` in its folder), it is one entry with its zygotes, renderers,
// services and crash handlers, named after its executable: another account's as the user's own.
TEST(Grouping, ABrowserIsOneEntryHoweverItWasStarted) {
  struct Case {
    const char* what;
    LaunchedBrowser browser;
    std::string id;
    std::string name;
  };
  const std::string chrome = "/opt/google/chrome/";
  const Case cases[] = {
      {"the user's own, through a launcher",
       {kMe, "/usr/bin/google-chrome", chrome, "chrome", true},
       "exec:/opt/google/chrome/chrome",
       "chrome"},
      {"another account's, through a launcher",
       {kOther, "/usr/bin/google-chrome", chrome, "chrome", false},
       "user:502:exec:/opt/google/chrome/chrome",
       "chrome (uid 502)"},
      {"another account's, as ./chromium in its folder",
       {kOther, "./chromium", "/home/other/chromium/", "chromium", false},
       "user:502:exec:/home/other/chromium/chromium",
       "chromium (uid 502)"},
      {"another account's, through a launcher of the executable's own name",
       {kOther, "/usr/bin/chromium", "/usr/lib/chromium/", "chromium", false},
       "user:502:exec:/usr/lib/chromium/chromium",
       "chromium (uid 502)"},
      {"another account's, by a name longer than the kernel keeps",
       {kOther, "/usr/bin/example-browser-beta", "/opt/example/", "example-browser-beta", false},
       "user:502:exec:/opt/example/example-browser-beta",
       "example-browser-beta (uid 502)"},
      {"another account's, by its path",
       {kOther, "/opt/google/chrome/chrome", chrome, "chrome", false},
       "user:502:exec:/opt/google/chrome/chrome",
       "chrome (uid 502)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.processes = launched_browser_rows(c.browser);
    const Grouping got = w.run();
    if (got.groups.size() != 1) {
      std::string ids;
      for (const Group& g : got.groups) ids += " " + g.id;
      ADD_FAILURE() << got.groups.size() << " entries:" << ids;
      continue;
    }
    const Group& g = got.groups[0];
    EXPECT_EQ(g.id, c.id);
    EXPECT_EQ(g.name, c.name);
    EXPECT_EQ(g.iconPath, c.browser.folder + c.browser.file);
    EXPECT_EQ(g.processCount, static_cast<std::uint32_t>(LaunchedBrowser::kCount));
  }
}

// What can be read of another account's processes joins no two programs that only look alike:
// commands typed in their shell with a `--type=` option of their own (`rg --type=rust`), two
// programs whose names agree in the 15 bytes the kernel keeps, a script, named by the kernel after
// itself, whose interpreter runs another script with such an option, and interpreters of one name
// (any python3 may run a script with such an option) that may well be two installs of it.
TEST(Grouping, WhatCanBeReadOfAnotherAccountsProgramsKeepsThemApart) {
  struct Case {
    std::int32_t pid, parent;
    std::string kernel_name, command, id;
  };
  const Case cases[] = {
      {10, 1, "bash", "-bash", "user:502:exec:bash"},
      {11, 10, "rg", "rg --type=rust TODO", "user:502:exec:rg"},
      {12, 10, "python3", "python3 train.py --type=full", "user:502:exec:python3"},
      {13, 10, "node", "node /usr/bin/npm init --type=module", "user:502:exec:node"},
      {14, 10, "rg", "/usr/bin/rg --type=rust TODO", "user:502:exec:/usr/bin/rg"},
      {20, 1, "longprogramname", "./longprogramname-server", "user:502:exec:longprogramname"},
      {21, 20, "longprogramname", "/opt/x/longprogramname-worker --type=worker",
       "user:502:exec:/opt/x/longprogramname-worker"},
      {30, 1, "build.sh", "/bin/sh ./build.sh", "user:502:exec:/bin/sh"},
      {31, 30, "sh", "sh step.sh --type=full", "user:502:exec:sh"},
      {40, 1, "python3", "python3 -m http.server", "user:502:exec:python3"},
      {41, 40, "python3", "/opt/conda/bin/python3 job.py --type=full",
       "user:502:exec:/opt/conda/bin/python3"},
      {42, 1, "python3", "/usr/bin/python3 serve.py", "user:502:exec:/usr/bin/python3"},
      {43, 42, "python3", "python3 worker.py --type=full", "user:502:exec:python3"},
  };
  World w;
  for (const Case& c : cases) {
    RawProcess p = proc(c.pid, std::nullopt, 10, kOther, c.command);
    p.ppid = c.parent;
    p.name = c.kernel_name;
    w.processes.push_back(p);
  }
  const Grouping got = w.run();
  for (const Case& c : cases) EXPECT_EQ(got.pid_groups.at(c.pid), c.id) << c.command;
  EXPECT_EQ(by_id(got).at("user:502:exec:bash").processCount, 1u);
}

// A crash handler whose browser ended is a program of its own, beside a running browser of the
// same folder that started before it: a browser starts its crash handlers in its first moments,
// and that browser's are long past. Its own handlers stay with it, the second one too when a busy
// machine started it after the browser's first services.
TEST(Grouping, ACrashHandlerWhoseBrowserEndedIsAGroupOfItsOwn) {
  struct Case {
    const char* what;
    bool readable;
    bool running_has_handlers;
    bool late_second_handler;
  };
  const Case cases[] = {
      {"the user's own", true, true, false},
      {"another account's", false, true, false},
      {"the running browser's handlers ended", true, false, false},
      {"the running browser's second handler started late", true, true, true},
      {"another account's, its second handler late", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t uid = c.readable ? kMe : kOther;
    const std::string folder = "/opt/google/chrome/";
    const LaunchedBrowser running{uid, folder + "chrome", folder, "chrome", c.readable, 300};
    // Started ten minutes after it, and ended; its crash handlers stayed.
    const LaunchedBrowser ended{uid, folder + "chrome", folder, "chrome", c.readable, 400, 160'000};
    World w;
    for (const RawProcess& p : launched_browser_rows(running)) {
      if (running.is_handler(p.pid) && !c.running_has_handlers) continue;
      w.processes.push_back(p);
      // Two seconds late: after the browser's GPU process and services.
      if (p.pid == running.second_handler() && c.late_second_handler) {
        w.processes.back().start_ticks += 200;
        w.processes.back().start_time += 2;
      }
    }
    for (const RawProcess& p : launched_browser_rows(ended))
      if (ended.is_handler(p.pid)) w.processes.push_back(p);
    const Grouping got = w.run();
    const std::string prefix = c.readable ? "" : "user:502:";
    const std::string browser_id = prefix + "exec:" + folder + "chrome";
    const std::string handler_id = prefix + "exec:" + folder + "chrome_crashpad_handler";
    for (std::int32_t pid : {ended.first_handler(), ended.second_handler()})
      EXPECT_EQ(got.pid_groups.at(pid), handler_id) << pid;
    for (std::int32_t pid : pids_of(running)) {
      if (running.is_handler(pid) && !c.running_has_handlers) continue;
      EXPECT_EQ(got.pid_groups.at(pid), browser_id) << pid;
    }
    auto groups = by_id(got);
    EXPECT_EQ(groups.size(), 2u);
    if (auto handlers = groups.find(handler_id); handlers != groups.end()) {
      EXPECT_EQ(handlers->second.processCount, 2u);
      EXPECT_EQ(handlers->second.canQuit, c.readable);
    }
  }
}

}  // namespace
}  // namespace brevolin
