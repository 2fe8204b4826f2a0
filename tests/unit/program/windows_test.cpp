/*
 * Tests how opening the window, the window events and the reopen run event change the global
 * window and popover flags, the pending route, and the calls recorded by a fake shell. The fixture
 * builds an App over the fake shell and a fresh AppState. Because the flags are globals, the
 * fixture resets them before and after every test. Most tests compare the exact list of shell
 * calls, so the order of those calls is part of what they check.
 */
#include "program/windows.h"

#include <gtest/gtest.h>

#include "../support/fake_shell.h"
#include "program/app.h"
#include "program/app_state.h"
#include "support/window_flags.h"

namespace brevolin {
namespace {

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_window_flags(); }
  // Resetting again after the test keeps flags set here from leaking into whichever test runs
  // next.
  void TearDown() override { SetUp(); }

  // Reads the global pending route directly, so the tests see what open_window_at_route stored
  // rather than what was emitted.
  std::optional<std::string> pending() { return PENDING_ROUTE.value; }

  testing::FakeShell shell;
  AppState state;
  App app{shell, state};
};

// The expected calls show the popover surface, "main", hidden only after the window is shown,
// focused and told the route.
TEST_F(WindowsTest, OpeningWithARouteStoresAndAnnouncesIt) {
  POPOVER_VISIBLE = true;
  open_window_at_route(app, "cpu");
  EXPECT_EQ(pending(), "cpu");
  EXPECT_TRUE(WINDOW_VISIBLE);
  EXPECT_FALSE(POPOVER_VISIBLE);
  std::vector<std::string> expected{
      "regular",  "show window", "unminimize window", "focus window", "emit * navigate \"cpu\"",
      "hide main"};
  EXPECT_EQ(shell.calls, expected);
}

TEST_F(WindowsTest, OpeningWithoutARouteKeepsTheOneWaiting) {
  open_window_at_route(app, "settings");
  shell.calls.clear();
  // A missing route must leave the stored "settings" alone and emit no navigate call.
  open_window_at_route(app, std::nullopt);
  EXPECT_EQ(pending(), "settings");
  for (const auto& c : shell.calls) EXPECT_EQ(c.find("navigate"), std::string::npos);
}

TEST_F(WindowsTest, MissingWindowStillStoresTheRouteAndHidesThePopover) {
  // With only "main" known to the shell, the window does not exist; the route is still stored and
  // the popover still hidden.
  shell.windows = {"main"};
  POPOVER_VISIBLE = true;
  open_window_at_route(app, "cpu");
  EXPECT_EQ(pending(), "cpu");
  EXPECT_FALSE(WINDOW_VISIBLE);
  EXPECT_FALSE(POPOVER_VISIBLE);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"hide main"});
}

// "window" events drive the WINDOW_* flags and "main" events drive POPOVER_VISIBLE. A close
// request clears both window flags, and for "main" only losing focus hides the popover.
TEST_F(WindowsTest, WindowEventsKeepTheFlags) {
  open_window_at_route(app, std::nullopt);
  on_window_event(app, "window", {WindowEventKind::Focused, true});
  EXPECT_TRUE(WINDOW_FOCUSED);
  on_window_event(app, "window", {WindowEventKind::Focused, false});
  EXPECT_FALSE(WINDOW_FOCUSED);
  EXPECT_TRUE(WINDOW_VISIBLE);
  on_window_event(app, "window", {WindowEventKind::Focused, true});
  on_window_event(app, "window", {WindowEventKind::CloseRequested});
  EXPECT_FALSE(WINDOW_VISIBLE);
  EXPECT_FALSE(WINDOW_FOCUSED);

  POPOVER_VISIBLE = true;
  on_window_event(app, "main", {WindowEventKind::Focused, true});
  EXPECT_TRUE(POPOVER_VISIBLE);
  on_window_event(app, "main", {WindowEventKind::Focused, false});
  EXPECT_FALSE(POPOVER_VISIBLE);
}

TEST_F(WindowsTest, ShownSurfaceGetsTheLastFrameAtOnce) {
  on_window_event(app, "main", {WindowEventKind::Shown});
  EXPECT_TRUE(POPOVER_VISIBLE);
  // With no last frame stored yet, a shown surface gets nothing sent.
  EXPECT_TRUE(shell.calls.empty());  // no frame yet: nothing sent
  state.last_frame.value = Frame{};
  on_window_event(app, "window", {WindowEventKind::Shown});
  EXPECT_TRUE(WINDOW_VISIBLE);
  ASSERT_EQ(shell.calls.size(), 1u);
  // rfind with position 0 is a starts-with check on the single emitted call.
  EXPECT_EQ(shell.calls[0].rfind("emit window frame {", 0), 0u);
}

TEST_F(WindowsTest, ReopenOpensTheWindowWithoutARoute) {
  on_run_event(app, RunEvent::Reopen);
  EXPECT_TRUE(WINDOW_VISIBLE);
  EXPECT_FALSE(pending());
}

}  // namespace
}  // namespace brevolin
