#include "audio/mixer_loop.h"

#include <chrono>

#include "audio/mixer.h"

namespace brevolin {

void mixer_loop() {
  WakeSignal& levels_changed = mixer().levels_changed;
  for (;;) {
    const std::uint64_t seen = signal_generation(levels_changed);
    // New streams of a turned-down app are caught within a second; with nothing to keep in
    // step the thread sleeps until a loudness is set.
    const auto wait = mixer_pass() ? std::chrono::seconds(1) : std::chrono::hours(24);
    (void)wait_for_signal(levels_changed, seen, std::chrono::steady_clock::now() + wait);
  }
}

}  // namespace brevolin
