#include "menubar/no_status_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fake_shell.h"
#include "program/app.h"
#include "program/app_state.h"
#include "support/window_flags.h"

namespace brevolin {
namespace {

// Said in a notification where one can be shown, else in the main window, opened for it when it
// is not open; never both.
TEST(NoStatusBar, SaysWhereItWentInANotificationOrElseInTheMainWindow) {
  const std::string reopen = std::string(kNoStatusBarTitle) + ". " + kNoStatusBarReopen;
  const std::string no_bus = std::string(kNoStatusBarTitle) + ". " + kNoStatusBarNoBus;
  struct Case {
    bool notifications, shown, reopenable, window_open;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {true,
       true,
       true,
       true,
       {std::string("notify ") + kNoStatusBarTitle + " / " + kNoStatusBarReopen}},
      {false, true, true, true, {"notice window " + reopen}},
      {true, false, true, true, {"notice window " + reopen}},
      {true, false, false, true, {"notice window " + no_bus}},
      {false,
       true,
       true,
       false,
       {"regular", "show window", "unminimize window", "focus window", "hide main",
        "notice window " + reopen}},
  };
  for (const Case& c : cases) {
    testing::reset_window_flags();
    WINDOW_VISIBLE = c.window_open;
    testing::FakeShell shell;
    shell.notifications_shown = c.shown;
    AppState state;
    state.inner.value.config.notifications = c.notifications;
    App app{shell, state};
    tell_no_status_bar(app, c.reopenable);
    EXPECT_EQ(shell.calls, c.calls) << c.notifications << c.shown << c.reopenable << c.window_open;
  }
  testing::reset_window_flags();
}

}  // namespace
}  // namespace brevolin
