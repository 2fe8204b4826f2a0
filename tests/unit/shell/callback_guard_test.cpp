/*
 * Checks that guarded and post_to_main_loop stop any exception, std or not, at the callback:
 * guarded returns false for a throw and true for a clean run, and later posted work still runs.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "shell/callback_guard.h"
#include "shell/main_loop.h"

namespace brevolin {
namespace {

TEST(CallbackGuard, AnExceptionEndsAtTheGuard) {
  int ran = 0;
  EXPECT_TRUE(guarded("counting", [&] { ++ran; }));
  EXPECT_FALSE(guarded("reserving", [] { throw std::bad_alloc(); }));
  EXPECT_FALSE(guarded("parsing", [] { throw std::runtime_error("bad"); }));
  EXPECT_FALSE(guarded("anything", [] { throw 7; }));
  EXPECT_EQ(ran, 1);
}

TEST(CallbackGuard, WorkThatThrowsOnTheMainLoopLeavesTheLoopRunning) {
  bool after = false;
  post_to_main_loop([] { throw std::bad_alloc(); });
  post_to_main_loop([&] { after = true; });
  for (int i = 0; i < 100 && !after; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace brevolin
