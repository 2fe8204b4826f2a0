/*
 * Drives the tray's click, menu and readout-icon handlers against a fake shell that logs each call
 * it gets as a line of text, then compares that log and the global popover and route flags with
 * what each case expects. The fixture resets the shared window flags around every test and builds
 * an App over the fake shell and a fresh AppState. Its helpers make a click at a fixed icon place
 * and search the log by prefix.
 */
#include "menubar/tray.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/fake_shell.h"
#include "menubar/app_menu_events.h"
#include "menubar/readout_icons.h"
#include "menubar/readouts.h"
#include "program/app.h"
#include "program/app_state.h"
#include "support/path_stub.h"
#include "support/temp_dir.h"
#include "support/window_flags.h"

namespace brevolin {
namespace {

class TrayTest : public ::testing::Test {
 protected:
  // Window flags such as POPOVER_VISIBLE are global, so they are reset both before and after each
  // test; the case loop below also calls this between cases.
  void SetUp() override { testing::reset_window_flags(); }
  void TearDown() override { SetUp(); }

  // The icon rectangle starts at 100,4, which is why each handled event first logs "record <id>
  // 100,4"; the kind stays at its default.
  TrayIconEvent click(TrayIconEvent::Button button, TrayIconEvent::State state,
                      std::string id = "main") {
    TrayIconEvent e;
    e.button = button;
    e.state = state;
    e.item_id = std::move(id);
    e.icon = {100, 4, 0, 0};
    return e;
  }
  // An rfind from position 0 can only match at the start, so this is a starts-with test over the
  // whole log.
  bool has_call(const std::string& prefix) {
    for (const auto& c : shell.calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Members initialise in declaration order, so shell and state must stay above app, which is
  // built from both.
  testing::FakeShell shell;
  AppState state;
  App app{shell, state};
};

TEST_F(TrayTest, OnlyALeftButtonReleaseToggles) {
  using B = TrayIconEvent::Button;
  using S = TrayIconEvent::State;
  struct Case {
    TrayIconEvent event;
    bool toggles;
  };
  TrayIconEvent enter = click(B::Left, S::Up);
  enter.kind = TrayIconEvent::Kind::Enter;
  TrayIconEvent twice = click(B::Left, S::Up);
  twice.kind = TrayIconEvent::Kind::DoubleClick;
  std::vector<Case> cases = {{click(B::Left, S::Down), false},
                             {click(B::Right, S::Up), false},
                             {click(B::Middle, S::Up), false},
                             {enter, false},
                             {twice, false},
                             {click(B::Left, S::Up), true}};
  for (const auto& c : cases) {
    // Each case starts from a hidden popover and an empty log, so a toggle left by the previous
    // case cannot make this one pass.
    SetUp();
    shell.calls.clear();
    on_tray_icon_event(app, c.event);
    EXPECT_EQ(POPOVER_VISIBLE.load(), c.toggles);
    // Every event reaches the positioner first, whatever it is.
    ASSERT_FALSE(shell.calls.empty());
    EXPECT_EQ(shell.calls.front(), "record main 100,4");
  }
}

TEST_F(TrayTest, TwoClicksOpenUnderTheIconAndCloseAgain) {
  auto up = click(TrayIconEvent::Button::Left, TrayIconEvent::State::Up, "readout-cpu");
  on_tray_icon_event(app, up);
  EXPECT_TRUE(POPOVER_VISIBLE);
  // Opening records the icon, then moves, shows and focuses the popover.
  std::vector<std::string> opened{"record readout-cpu 100,4", "move main", "show main",
                                  "focus main"};
  EXPECT_EQ(shell.calls, opened);  // no frame before the first sample
  shell.calls.clear();
  on_tray_icon_event(app, up);
  EXPECT_FALSE(POPOVER_VISIBLE);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"record readout-cpu 100,4", "hide main"}));
}

TEST_F(TrayTest, OpeningSendsTheLastFrameToThePopoverOnly) {
  // Once a frame exists, the last call on opening sends it to "main" by name.
  state.last_frame.value = Frame{};
  toggle_popover(app);
  ASSERT_EQ(shell.calls.back().rfind("emit main frame {", 0), 0u) << shell.calls.back();
}

TEST_F(TrayTest, NoPopoverWindowMeansNothingHappens) {
  // With no "main" window, toggling changes no flag and makes no shell call at all.
  shell.windows = {"window"};
  toggle_popover(app);
  EXPECT_FALSE(POPOVER_VISIBLE);
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TrayTest, TrayMenuOpensPreferencesQuitsAndIgnoresAppMenuIds) {
  // The popover starts open so the test can see the settings item close it while it sends the
  // route to every window ("*").
  POPOVER_VISIBLE = true;
  on_tray_menu_event(app, "settings");
  EXPECT_EQ(PENDING_ROUTE.value, "settings");
  EXPECT_FALSE(POPOVER_VISIBLE);
  EXPECT_TRUE(has_call("emit * navigate \"settings\""));

  shell.calls.clear();
  on_tray_menu_event(app, "m:quit");
  on_tray_menu_event(app, "");
  EXPECT_TRUE(shell.calls.empty());

  on_tray_menu_event(app, "quit");
  EXPECT_EQ(shell.calls.back(), "exit 0");
}

TEST_F(TrayTest, AppMenuIds) {
  struct Case {
    std::string id;
    std::string last_call;  // empty: nothing happens
  };
  // The text after "m:" goes to the window's menu event unchanged, even when empty; about and
  // settings hide the popover instead, quit exits, and ids without the exact "m:" prefix do
  // nothing.
  std::vector<Case> cases = {
      {"m:go:history", "emit window menu \"go:history\""},
      {"m:", "emit window menu \"\""},
      {"m:zoom-in", "emit window menu \"zoom-in\""},
      {"m:whatsnew", "emit window menu \"whatsnew\""},
      {"m:about", "hide main"},
      {"m:settings", "hide main"},
      {"m:quit", "exit 0"},
      {"open", ""},
      {"m", ""},
      {"x:quit", ""},
  };
  for (const auto& c : cases) {
    shell.calls.clear();
    PENDING_ROUTE.value.reset();
    on_menu_event(app, c.id);
    if (c.last_call.empty()) {
      EXPECT_TRUE(shell.calls.empty()) << c.id;
    } else {
      ASSERT_FALSE(shell.calls.empty()) << c.id;
      EXPECT_EQ(shell.calls.back(), c.last_call) << c.id;
    }
  }
  on_menu_event(app, "m:about");
  EXPECT_EQ(PENDING_ROUTE.value, "settings");
}

TEST_F(TrayTest, HelpItemsOpenTheSiteAndAMailToSupport) {
  testing::TempDir bin;
  testing::PathStubs stubs{bin.path};
  stubs.add("xdg-open");
  on_menu_event(app, "m:support");
  EXPECT_EQ(stubs.wait_for("xdg-open"),
            (std::vector<std::string>{"mailto:support@brevolin.app?subject=Brevolin", "--"}));
  // Deleting the first log makes the next wait_for wait for the website call instead of returning
  // the support one.
  std::remove(stubs.log("xdg-open").c_str());
  on_menu_event(app, "m:website");
  EXPECT_EQ(stubs.wait_for("xdg-open"), (std::vector<std::string>{"https://brevolin.app", "--"}));
  EXPECT_TRUE(shell.calls.empty());  // no window, no event
}

// Remembered by their place from the right end: a bar that keeps places by name shows a
// reordered list in its new order, and puts the new first place of a longer one on the left.
TEST_F(TrayTest, ReadoutIconsAreRebuiltLastFirst) {
  // Worked case: items main, gpu, cpu and wanted cpu, network, disk. Both readout icons are
  // removed from the right end, then the list is created last first, so disk takes readout-1,
  // network readout-2 and cpu readout-3, places counted from the right.
  shell.items = {"main", "readout-gpu", "readout-cpu"};
  remove_stale_readout_icons(app, {"cpu", "network", "disk"}, true);
  std::vector<std::string> expected{
      "remove readout-cpu", "remove readout-gpu", "create readout-disk as readout-1",
      "create readout-network as readout-2", "create readout-cpu as readout-3"};
  EXPECT_EQ(shell.calls, expected);
  shell.calls.clear();
  // With the last argument false, every readout icon goes, cpu included, none is made, and only
  // "main" is left.
  remove_stale_readout_icons(app, {"cpu"}, false);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"remove readout-cpu", "remove readout-network",
                                                   "remove readout-disk"}));
  EXPECT_EQ(shell.items, std::vector<std::string>{"main"});

  // A bar that puts new items after the others gets them first first, so it shows them in order.
  shell.items_appended = true;
  shell.calls.clear();
  // The appending bar gets network first, yet the names still count from the right: network
  // readout-2, cpu readout-1.
  remove_stale_readout_icons(app, {"network", "cpu"}, true);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"create readout-network as readout-2",
                                                   "create readout-cpu as readout-1"}));
}

// A bar that sorts its items by name (MATE's notification area) finds them in the list's order,
// all ten too.
TEST_F(TrayTest, ReadoutIconsSortByNameInTheChosenOrder) {
  // The reversed id list is created, then the items are sorted by the name each was ordered as;
  // that order must match the list given, and each name must sort after "main".
  std::vector<std::string> ids(READOUT_IDS.rbegin(), READOUT_IDS.rend());
  remove_stale_readout_icons(app, ids, true);
  std::vector<std::pair<std::string, std::string>> sorted;
  for (const auto& [item, name] : shell.ordered_as) sorted.emplace_back(name, item);
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(sorted.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(sorted[i].second, "readout-" + ids[i]) << "place " << i << ": " << sorted[i].first;
  EXPECT_LT(std::string("main"), sorted.front().first) << "after the icon";
}

}  // namespace
}  // namespace brevolin
