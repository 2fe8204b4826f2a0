// What a second start hears from the running copy it asks to open its window. Every way of
// asking shares one deadline: a copy that is stopped or stuck takes a request and never answers,
// and waiting for each way in turn would add their waits up.
#pragma once

#include <algorithm>
#include <chrono>

namespace brevolin {

using ReopenDeadline = std::chrono::steady_clock::time_point;

enum class ReopenAnswer {
  answered,    // it opens its window
  absent,      // nothing is there to ask (yet)
  unanswered,  // something took the request and gave no answer before the deadline
};

// The wait left until `deadline`, in the units GIO and libsoup take: whole milliseconds, or
// whole seconds rounded up. Never 0, which both read as no limit at all.
inline int milliseconds_until(ReopenDeadline deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}
inline unsigned seconds_until(ReopenDeadline deadline) {
  return static_cast<unsigned>((milliseconds_until(deadline) + 999) / 1000);
}

}  // namespace brevolin
