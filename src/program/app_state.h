// AppState: the one shared state of the running application, and the process-wide values the
// windows, the tray and the sampler tell each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "model/frame.h"
#include "model/machine_info.h"
#include "sampler/sampler_state.h"
#include "store/action_log.h"
#include "util/wake_signal.h"

namespace brevolin {

// A value together with the mutex that guards it.
template <typename T>
struct Locked {
  std::mutex mutex;
  T value;
};

struct AppState {
  // Lock order: `inner` before the holders inside it; `last_frame` and `inner` are never held
  // together; `actions` is taken alone, but for the unreadable stores' lock, which is taken last.
  Locked<SamplerState> inner;
  Locked<std::optional<Frame>> last_frame;
  ActionLog actions;
  MachineInfo machine_info;  // fixed at start-up, read without a lock
  // Raised whenever a flag below changes, so the sampler sleeps to its deadline in between.
  WakeSignal shown_changed;
};

// Flags written on the main thread and read by the sampler as hints: relaxed single bytes.
inline std::atomic<bool> POPOVER_VISIBLE{false};
inline std::atomic<bool> WINDOW_VISIBLE{false};
inline std::atomic<bool> WINDOW_FOCUSED{false};
// Set when no status bar can show the program and no later start can reach it: closing the
// main window then quits, since nothing could bring it back.
inline std::atomic<bool> OUT_OF_REACH{false};

inline void set_shown_flag(AppState& state, std::atomic<bool>& flag, bool value) {
  flag.store(value, std::memory_order_relaxed);
  raise_signal(state.shown_changed);
}

// The applied appearance, "dark" until the sampler first applies one.
inline Locked<std::string> CURRENT_THEME{{}, "dark"};
// A route waiting for the main window, taken out by `take_route`.
inline Locked<std::optional<std::string>> PENDING_ROUTE;

}  // namespace brevolin
