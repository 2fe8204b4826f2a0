#include "sampler/take_sample.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "sampler/sample_profile.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

double clamp_dt(const SamplerState& state, UptimeClock::time_point now, float interval_secs) {
  double dt = state.last_sample_at ? std::chrono::duration<double>(now - *state.last_sample_at).count()
                                   : static_cast<double>(interval_secs);
  return std::clamp(dt, 0.1, 120.0);
}

// The parts both kinds of sample measure afresh.
void measure_machine(SamplerState& state, SystemStats& system) {
  (void)state;
  (void)system;
}

void fill_common(SamplerState& state, SystemStats& system) {
  system.power = state.cached_battery;
}

Frame full_sample(SamplerState& state, float interval_secs) {
  Frame frame;
  frame.t = wall_clock_ms();
  auto now = UptimeClock::now();
  double dt = clamp_dt(state, now, interval_secs);
  state.last_sample_at = now;
  (void)dt;
  SampleProfile profile;

  measure_machine(state, frame.system);
  state.sample_count += 1;
  profile.phase("machine");
  profile.phase("processes");
  profile.phase("detect");
  fill_common(state, frame.system);
  profile.phase("group");
  profile.phase("insights");

  frame.intervalSecs = interval_secs;
  state.last_full_frame = frame;
  return frame;
}

Frame light_sample(SamplerState& state, float interval_secs) {
  Frame frame = *state.last_full_frame;
  frame.t = wall_clock_ms();
  auto now = UptimeClock::now();
  double dt = clamp_dt(state, now, interval_secs);
  state.last_sample_at = now;
  (void)dt;
  SystemStats carried = frame.system;
  measure_machine(state, frame.system);
  state.sample_count += 1;
  fill_common(state, frame.system);
  frame.system.processCount = carried.processCount;
  frame.system.approximateCount = carried.approximateCount;
  frame.system.appsWatts = carried.appsWatts;
  frame.intervalSecs = interval_secs;
  return frame;
}

}  // namespace

Frame take_sample(SamplerState& state, bool full, float interval_secs) {
  if (full || !state.last_full_frame) return full_sample(state, interval_secs);
  return light_sample(state, interval_secs);
}

}  // namespace brevolin
