#include "util/wake_signal.h"

#include <gtest/gtest.h>

#include <thread>

namespace brevolin {
namespace {

using Clock = std::chrono::steady_clock;

TEST(WakeSignal, EndsAWaitOnlyWhenRaisedSinceSeen) {
  WakeSignal signal;
  const std::uint64_t seen = signal_generation(signal);
  EXPECT_FALSE(
      wait_for_signal(signal, seen, Clock::now()));  // nothing raised: the deadline ends it

  raise_signal(signal);  // raised before the wait began: not lost
  EXPECT_TRUE(wait_for_signal(signal, seen, Clock::now() + std::chrono::hours(1)));

  // Raised by another thread while the wait runs; a lost wake-up would hang here for an hour.
  const std::uint64_t now_seen = signal_generation(signal);
  std::thread raiser([&] { raise_signal(signal); });
  EXPECT_TRUE(wait_for_signal(signal, now_seen, Clock::now() + std::chrono::hours(1)));
  raiser.join();
}

}  // namespace
}  // namespace brevolin
