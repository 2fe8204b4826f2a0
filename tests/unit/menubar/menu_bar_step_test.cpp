#include "menubar/menu_bar_step.h"

#include <gtest/gtest.h>

#include "../support/fake_shell.h"
#include "program/app.h"
#include "program/app_state.h"

namespace brevolin {
namespace {

TEST(MenuBarStep, TicksReachTheShellsStatusBar) {
  testing::FakeShell shell;
  shell.items = {"main"};
  AppState state;
  App app{shell, state};
  ReadoutState readouts;
  Frame frame;
  frame.verdict.level = "act";
  frame.verdict.headline = "Close it";
  Config config;
  config.menuBar = {"cpu"};
  config.menuBarSeparate = true;
  config.menuBarStyle = "both";

  // The first tick rebuilds the readout items (this shell runs posted work at once), so the
  // new item is already there for the same tick.
  update_menu_bar(app, readouts, frame, config);
  std::vector<std::string> expected{"create readout-cpu as readout-1",
                                    "title main \u26a0\ufe0e",
                                    "tooltip main Brevolin \u2014 Close it",
                                    "tooltip readout-cpu CPU 0%",
                                    "title readout-cpu CPU 0%",
                                    "image readout-cpu 72x36 10368 template"};
  EXPECT_EQ(shell.calls, expected);

  // The same layout again: no rebuild.
  shell.calls.clear();
  update_menu_bar(app, readouts, frame, config);
  EXPECT_EQ(shell.calls.front(), "title main \u26a0\ufe0e");
}

}  // namespace
}  // namespace brevolin
