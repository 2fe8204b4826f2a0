// The build installed as a user installs it: into the prefix it was configured for (a folder of
// the build tree), its menu entry and description valid for the desktop's own checkers, the
// installed copy started and switched to open at login and back, and everything taken out again.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness/program.h"

namespace fs = std::filesystem;
using brevolin::testing::Program;
using brevolin::testing::ProgramOptions;
using brevolin::testing::read_text;

namespace {

const std::string kPrefix = BREVOLIN_TEST_PREFIX;

struct Outcome {
  int status;
  std::string output;
};

Outcome run(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, ""};
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

bool launch_at_login(Program& p) {
  auto r = p.invoke("get_config");
  return r.ok && nlohmann::json::parse(r.value).value("launchAtLogin", false);
}

}  // namespace

TEST(Install, InstalledCopyRunsOpensAtLoginAndUninstallsCleanly) {
  fs::remove_all(kPrefix);
  Outcome install = run(quoted(BREVOLIN_CMAKE) + " --install " + quoted(BREVOLIN_BUILD_DIR));
  ASSERT_EQ(install.status, 0) << install.output;

  const std::string entry = kPrefix + "/share/applications/app.brevolin.desktop.desktop";
  const std::string metainfo = kPrefix + "/share/metainfo/app.brevolin.desktop.metainfo.xml";
  for (const std::string rel :
       {"bin/brevolin", "share/icons/hicolor/48x48/apps/app.brevolin.desktop.png",
        "share/icons/hicolor/scalable/apps/app.brevolin.desktop.svg",
        "share/icons/hicolor/symbolic/apps/app.brevolin.desktop-symbolic.svg",
        "lib/brevolin/installed-files.txt"})
    EXPECT_TRUE(fs::exists(kPrefix + "/" + rel)) << rel;
#ifdef BREVOLIN_TEST_DESKTOP_MODULE
  EXPECT_TRUE(fs::exists(kPrefix + "/lib/brevolin/brevolin-desktop.so"));
#endif
  Outcome desktop = run("desktop-file-validate " + quoted(entry));
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  EXPECT_EQ(desktop.output, "") << "warnings count too";
  EXPECT_NE(read_text(entry).find("Exec=" + kPrefix + "/bin/brevolin\n"), std::string::npos)
      << read_text(entry);
  Outcome appstream = run("appstreamcli validate --no-net " + quoted(metainfo));
  EXPECT_EQ(appstream.status, 0) << appstream.output;

  Outcome version = run("timeout 60 " + quoted(kPrefix + "/bin/brevolin") + " --version");
  EXPECT_EQ(version.status, 0) << version.output;
  EXPECT_NE(version.output.find(BREVOLIN_VERSION), std::string::npos) << version.output;

  {
    Program p(ProgramOptions{.args = {"--web"}, .binary = kPrefix + "/bin/brevolin"});
    ASSERT_TRUE(p.wait_for_frame());
    const std::string autostart = p.home() + "/.config/autostart/app.brevolin.desktop";
    EXPECT_FALSE(launch_at_login(p));
    auto on = p.invoke("set_config", R"({"config":{"launchAtLogin":true}})");
    ASSERT_TRUE(on.ok) << on.body;
    EXPECT_TRUE(launch_at_login(p));
    std::string text = read_text(autostart);
    EXPECT_NE(text.find("Exec=\"" + kPrefix + "/bin/brevolin\" --login"), std::string::npos)
        << text;
    Outcome check = run("desktop-file-validate " + quoted(autostart));
    EXPECT_EQ(check.status, 0) << check.output;

    auto off = p.invoke("set_config", R"({"config":{"launchAtLogin":false}})");
    ASSERT_TRUE(off.ok) << off.body;
    EXPECT_FALSE(launch_at_login(p));
    EXPECT_FALSE(fs::exists(autostart));
    EXPECT_EQ(p.stop(), 0);
  }

  Outcome uninstall =
      run(quoted(BREVOLIN_SOURCE_DIR "/scripts/uninstall.sh") + " --prefix " + quoted(kPrefix));
  EXPECT_EQ(uninstall.status, 0) << uninstall.output;
  // Folders may stay (they may hold others' files); no file does.
  for (const auto& e : fs::recursive_directory_iterator(kPrefix))
    EXPECT_TRUE(e.is_directory()) << e.path() << " was left behind";
  EXPECT_FALSE(fs::exists(kPrefix + "/lib/brevolin"));
  fs::remove_all(kPrefix);
}
