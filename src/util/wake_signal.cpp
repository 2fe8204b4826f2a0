/*
 * A waiter reads signal_generation first and then passes that value to wait_for_signal. A
 * raise_signal between the two calls changes the generation, so the wait returns at once instead
 * of missing it.
 */
#include "util/wake_signal.h"

namespace brevolin {

void raise_signal(WakeSignal& signal) {
  {
    std::lock_guard lock(signal.mutex);
    ++signal.generation;
  }
  signal.changed.notify_all();
}

std::uint64_t signal_generation(WakeSignal& signal) {
  std::lock_guard lock(signal.mutex);
  return signal.generation;
}

bool wait_for_signal(WakeSignal& signal, std::uint64_t seen,
                     std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(signal.mutex);
  return signal.changed.wait_until(lock, deadline, [&] { return signal.generation != seen; });
}

}  // namespace brevolin
