// A counter a thread sleeps on until another bumps it: lets a waiting loop sleep to its deadline
// instead of waking on a timer to look whether something changed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace brevolin {

struct WakeSignal {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;
};

void raise_signal(WakeSignal& signal);
std::uint64_t signal_generation(WakeSignal& signal);
// True as soon as the generation differs from `seen` (at once if it already does); false when
// `deadline` passes first.
bool wait_for_signal(WakeSignal& signal, std::uint64_t seen,
                     std::chrono::steady_clock::time_point deadline);

}  // namespace brevolin
