// The build installed as a user installs it: into the prefix it was configured for (a folder of
// the build tree), its menu entry and description valid for the desktop's own checkers, the
// installed copy started and switched to open at login and back, and everything taken out again:
// its files, the folders it made, and the entry that would start the removed copy at login.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // Someone else's file in a folder the install also uses: the folder was there before.
  const std::string other = kPrefix + "/share/applications/other.desktop";
  fs::create_directories(kPrefix + "/share/applications");
  FILE* f = std::fopen(other.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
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
    // The session's startup list shows it with its comment and icon; outside the desktop's data
    // folders the icon goes by its path.
    EXPECT_NE(text.find("\nComment=See what your computer is doing from the status bar\n"),
              std::string::npos)
        << text;
    const std::string icon = kPrefix + "/share/icons/hicolor/48x48/apps/app.brevolin.desktop.png";
    EXPECT_NE(text.find("\nIcon=" + icon + "\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(icon));
    Outcome check = run("desktop-file-validate " + quoted(autostart));
    EXPECT_EQ(check.status, 0) << check.output;

    auto off = p.invoke("set_config", R"({"config":{"launchAtLogin":false}})");
    ASSERT_TRUE(off.ok) << off.body;
    EXPECT_FALSE(launch_at_login(p));
    EXPECT_FALSE(fs::exists(autostart));
    // Left on: removing the copy takes its entry away.
    ASSERT_TRUE(p.invoke("set_config", R"({"config":{"launchAtLogin":true}})").ok);
    EXPECT_EQ(p.stop(), 0);

    Outcome uninstall =
        run("HOME=" + quoted(p.home()) + " XDG_CONFIG_HOME= " +
            quoted(BREVOLIN_SOURCE_DIR "/scripts/uninstall.sh") + " --prefix " + quoted(kPrefix));
    EXPECT_EQ(uninstall.status, 0) << uninstall.output;
    EXPECT_FALSE(fs::exists(autostart)) << uninstall.output;
    EXPECT_NE(uninstall.output.find("no longer opens at login"), std::string::npos)
        << uninstall.output;
  }
  // No file stays but the other one, and no folder but those that held it before.
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(kPrefix))
    left.push_back(fs::relative(e.path(), kPrefix).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"share", "share/applications",
                                            "share/applications/other.desktop"}));

  // A prefix the install made goes as a whole.
  fs::remove_all(kPrefix);
  ASSERT_EQ(run(quoted(BREVOLIN_CMAKE) + " --install " + quoted(BREVOLIN_BUILD_DIR)).status, 0);
  Outcome again =
      run(quoted(BREVOLIN_SOURCE_DIR "/scripts/uninstall.sh") + " --prefix " + quoted(kPrefix));
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_FALSE(fs::exists(kPrefix));
  fs::remove_all(kPrefix);
}

// The install script says the desktop's menu lists Brevolin only where the prefix's share folder
// is on the menu's data path. A stand-in cmake leaves the build and install out.
TEST(Install, ScriptNamesTheMenuOnlyWhereItListsBrevolin) {
  const fs::path root =
      fs::temp_directory_path() / ("brevolin-install-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "home");
  const fs::path stub = root / "bin/cmake";
  FILE* f = std::fopen(stub.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("#!/bin/sh\nexit 0\n", f);
  std::fclose(f);
  fs::permissions(stub, fs::perms::owner_all);
  const std::string home = (root / "home").string(), opt = (root / "opt").string();
  struct Case {
    std::string prefix, data_dirs;
    bool listed;
  };
  const Case cases[] = {
      {home + "/.local", "", true},
      {opt, "", false},
      {opt, "/usr/share:" + opt + "/share/", true},
  };
  for (const Case& c : cases) {
    Outcome out =
        run("env PATH=" + quoted(root.string() + "/bin:/usr/bin:/bin") + " HOME=" + quoted(home) +
            " XDG_DATA_HOME= XDG_DATA_DIRS=" + quoted(c.data_dirs) + " " +
            quoted(BREVOLIN_SOURCE_DIR "/scripts/install.sh") + " --headless --prefix " +
            quoted(c.prefix));
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("is not on your PATH"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("the desktop's menu lists Brevolin") != std::string::npos, c.listed)
        << c.prefix << " " << c.data_dirs << ": " << out.output;
  }
  fs::remove_all(root);
}
