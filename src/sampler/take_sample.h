// take_sample: one sample of the machine and, when full, of its processes. Runs with `inner` held.
#pragma once

#include <chrono>

#include "model/frame.h"
#include "sampler/sampler_state.h"

namespace brevolin {

// A full sample when asked for or when no full sample exists yet; otherwise a light one that
// re-measures the machine and carries the rest of the last full frame.
Frame take_sample(SamplerState& state, bool full, float interval_secs);

// Reads at start-up what the first sample measures its rates against (the processor's ticks),
// so the first frame and the first history point carry the real load instead of 0 %.
void prime_sampler(SamplerState& state);

// The least time a processor figure spans: the kernel counts in ticks of 10 ms, so a reading
// closer to the one before it than a few ticks may hold none of a busy core's time.
inline constexpr auto kCpuSpanMin = std::chrono::milliseconds(250);

// How long to wait before the next sample so its processor figure spans kCpuSpanMin since the
// ticks it is measured against; zero when it already does.
UptimeClock::duration wait_for_cpu_span(const SamplerState& state, UptimeClock::time_point now);

}  // namespace brevolin
