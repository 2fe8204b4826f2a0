// One sample under the sampler's lock, with the account names it needs looked up outside it.
#pragma once

#include "program/app_state.h"

namespace brevolin {

// Takes a sample holding `inner`, once its processor figure spans enough time (take_sample_in_time,
// which lets go of the lock meanwhile). The account database may be a directory service that
// answers in seconds, so the sample never waits for a name: the accounts that run something are
// handed to the name cache's worker before the first sample, and every sample uses the names kept
// so far (a uid until its name comes).
Frame take_locked_sample(AppState& state, bool full, float interval_secs, bool first);

}  // namespace brevolin
