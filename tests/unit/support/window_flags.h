// The process-wide window flags and pending route, put back to their start values so tests
// that toggle windows do not see each other's state.
#pragma once

#include "program/app_state.h"

namespace brevolin::testing {

inline void reset_window_flags() {
  POPOVER_VISIBLE = false;
  WINDOW_VISIBLE = false;
  WINDOW_FOCUSED = false;
  OUT_OF_REACH = false;
  PENDING_ROUTE.value.reset();
}

}  // namespace brevolin::testing
