/*
 * Checks how the program reports a missing status bar and what closing the main window then does.
 * tell_no_status_bar picks one of three texts from whether a bus and a later start can reach the
 * program. It notifies, or else shows a notice in the main window, and sets the global
 * OUT_OF_REACH flag when nothing can reopen the window. A FakeShell records each call as a string,
 * so the tests compare exact call sequences.
 */
#include "menubar/no_status_bar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/fake_shell.h"
#include "menubar/menus.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/windows.h"
#include "support/path_stub.h"
#include "support/temp_dir.h"
#include "support/window_flags.h"
#include "util/files.h"

namespace brevolin {
namespace {

// Said in a notification where one can be shown, else in the main window, opened for it when it
// is not open; never both.
TEST(NoStatusBar, SaysWhereItWentInANotificationOrElseInTheMainWindow) {
  // Texts by case: the reopen text when bus and reopenable, the no-bus text when reopenable
  // without a bus, and the out-of-reach text when neither.
  const std::string reopen = std::string(kNoStatusBarTitle) + ". " + kNoStatusBarReopen;
  const std::string no_bus = std::string(kNoStatusBarTitle) + ". " + kNoStatusBarNoBusReopen;
  const std::string out_of_reach = std::string(kNoStatusBarTitle) + ". " + kNoStatusBarNoBus;
  struct Case {
    bool notifications, shown, bus, reopenable, window_open;
    std::vector<std::string> calls;
  };
  // A notification is used only when the config allows it and the shell reports it shown. When the
  // window is closed, the notice first makes the app regular, then shows, unminimizes and focuses
  // the window, and hides main.
  const std::vector<Case> cases = {
      {true,
       true,
       true,
       true,
       true,
       {std::string("notify ") + kNoStatusBarTitle + " / " + kNoStatusBarReopen}},
      {false, true, true, true, true, {"notice window " + reopen}},
      {true, false, true, true, true, {"notice window " + reopen}},
      {true, false, false, true, true, {"notice window " + no_bus}},
      {true, false, false, false, true, {"notice window " + out_of_reach}},
      {false,
       true,
       true,
       true,
       false,
       {"regular", "show window", "unminimize window", "focus window", "hide main",
        "notice window " + reopen}},
  };
  for (const Case& c : cases) {
    // WINDOW_VISIBLE and OUT_OF_REACH are globals, so each case resets them; otherwise one case's
    // flags leak into the next.
    testing::reset_window_flags();
    WINDOW_VISIBLE = c.window_open;
    testing::FakeShell shell;
    shell.notifications_shown = c.shown;
    AppState state;
    state.inner.value.config.notifications = c.notifications;
    App app{shell, state};
    tell_no_status_bar(app, c.bus, c.reopenable);
    EXPECT_EQ(shell.calls, c.calls) << c.notifications << c.shown << c.reopenable << c.window_open;
    // The flag is set exactly when the window cannot be reopened; the bus alone does not decide
    // it.
    EXPECT_EQ(OUT_OF_REACH.load(), !c.reopenable);
  }
  testing::reset_window_flags();
}

// Where nothing can bring the window back once it is closed (no status bar, no later start can
// reach the program), closing it quits, with the history written, and Hide is not offered.
TEST(NoStatusBar, OutOfReachClosingTheWindowQuits) {
  // HOME points at a temp dir and XDG_DATA_HOME is unset, so support_dir() resolves inside the
  // temp dir and the history file checked below starts absent.
  testing::TempDir home;
  testing::ScopedEnv home_env("HOME", home.path);
  testing::ScopedEnv data_env("XDG_DATA_HOME", std::nullopt);
  for (const bool reopenable : {true, false}) {
    testing::reset_window_flags();
    WINDOW_VISIBLE = true;
    testing::FakeShell shell;
    AppState state;
    App app{shell, state};
    tell_no_status_bar(app, false, reopenable);
    const std::string menu = dump_menu(shell.app_menu);
    // When reopenable the app menu is never set; otherwise it is built without the Hide entry.
    if (reopenable)
      EXPECT_TRUE(shell.app_menu.empty());
    else
      EXPECT_EQ(menu.find("Hide"), std::string::npos) << menu;
    shell.calls.clear();
    // A close request then hides the window and goes to accessory mode when reopenable, or exits
    // with status 0 when out of reach.
    on_window_event(app, kWindowLabel, {WindowEventKind::CloseRequested});
    if (reopenable)
      EXPECT_EQ(shell.calls, (std::vector<std::string>{"hide window", "accessory"}));
    else
      EXPECT_EQ(shell.calls, std::vector<std::string>{"exit 0"});
    // history.json is written only on the exiting path.
    EXPECT_EQ(std::filesystem::exists(support_dir() + "/history.json"), !reopenable);
  }
  testing::reset_window_flags();
}

}  // namespace
}  // namespace brevolin
