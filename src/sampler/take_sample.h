// take_sample: one sample of the machine and, when full, of its processes. Runs with `inner` held.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "model/frame.h"
#include "sampler/sampler_state.h"
#include "util/local_time.h"

namespace brevolin {

// The time the sampler keeps: a test's clock moves only when the sampler waits, and its wall
// clock where the test sets it.
struct SamplerClock {
  std::function<UptimeClock::time_point()> now = [] { return UptimeClock::now(); };
  std::function<void(UptimeClock::duration)> sleep = [](UptimeClock::duration d) {
    std::this_thread::sleep_for(d);
  };
  std::function<std::uint64_t()> wall_ms = [] { return wall_clock_ms(); };
};

// A full sample when asked for or when no full sample exists yet; otherwise a light one that
// re-measures the machine and carries the rest of the last full frame. The sample's time is the
// wall clock's; its duration, and the age of the unsaved history, are the uptime clock's.
Frame take_sample(SamplerState& state, bool full, float interval_secs,
                  const SamplerClock& clock = {});

// Reads at start-up what the first sample measures its rates against (the processor's ticks),
// so the first frame and the first history point carry the real load instead of 0 %.
void prime_sampler(SamplerState& state);

// The least time a processor figure spans: the kernel counts in ticks of 10 ms, so a reading
// closer to the one before it than a few ticks may hold none of a busy core's time.
inline constexpr auto kCpuSpanMin = std::chrono::milliseconds(250);

// The next sample, taken once its processor figure spans kCpuSpanMin since the ticks it is
// measured against: the first after start-up, or one a window's opening wakes early, would
// otherwise come too soon for a busy core to have been counted. `lock` guards `state` and is let
// go while the ticks accumulate, so commands are not held up meanwhile.
Frame take_sample_in_time(std::mutex& lock, SamplerState& state, bool full, float interval_secs,
                          const SamplerClock& clock = {});

}  // namespace brevolin
