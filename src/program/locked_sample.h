// One sample under the sampler's lock, with the account names it needs looked up outside it.
#pragma once

#include "program/app_state.h"

namespace brevolin {

// Takes a sample holding `inner`, once its processor figure spans enough time (take_sample_in_time,
// which lets go of the lock meanwhile). The account database may be a directory service that
// answers in seconds, so no name is looked up under the lock: before the first sample the names of
// the accounts that run something are looked up, and after each sample those it missed (a new
// account's, or one due for a refresh), with no lock held.
Frame take_locked_sample(AppState& state, bool full, float interval_secs, bool first);

}  // namespace brevolin
