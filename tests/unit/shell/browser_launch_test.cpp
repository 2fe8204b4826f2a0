/*
 * Checks that open_browser_via_launch_file starts its opener as a direct child of the test process
 * and reaps it once it dies. A fake xdg-open placed first on PATH reports its pid through a file,
 * and /proc shows its parent and whether it still exists.
 */
#include "shell/hosts/web/browser_launch.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace brevolin {
namespace {

namespace fs = std::filesystem;

// Fields are read after the last ')', since the command name in parentheses may hold spaces or
// ')'; an unreadable file has no ')' and gives nullopt.
std::optional<int> parent_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  int ppid = 0;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return ppid;
}

// The opener and the tools it runs are the program's descendants, so they count as its own
// helpers: it must stay the program's child, and be collected once it ends.
TEST(BrowserLaunch, TheOpenerStaysTheProgramsChild) {
  const fs::path dir = fs::temp_directory_path() / ("opener-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path said = dir / "pid";
  {
    std::ofstream script(dir / "xdg-open");
    // Writing to .tmp and then renaming means the poll below never reads a half-written pid, and
    // exec keeps that pid for the sleeping process.
    script << "#!/bin/sh\necho $$ > '" << said.string() << ".tmp'\nmv '" << said.string()
           << ".tmp' '" << said.string() << "'\nexec sleep 30\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

  const bool started = open_browser_via_launch_file(dir.string(), "http://127.0.0.1:9/");
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);

  int pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream in(said);
    if (!(in >> pid)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pid, 0) << "the opener never ran";
  EXPECT_EQ(parent_of(pid), ::getpid());

  ::kill(pid, SIGKILL);
  // A dead child stays in /proc until it is collected, so the main context is turned to let the
  // launcher reap it, for up to 5 s.
  for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(pid)); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "the opener was left a zombie";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brevolin
