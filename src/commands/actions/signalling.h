// Stopping processes for a performed action: each target is touched only while it is still the
// planned process (pid and start time), and each ends with one outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "commands/actions/planner.h"
#include "platform/roots.h"

namespace brevolin::actions {

enum class SignalResult {
  already_gone,
  identity_mismatch,
  failed,
  terminated,
  killed,
  quit,
  still_running
};

struct SignalOutcome {
  std::uint32_t pid = 0;
  SignalResult result = SignalResult::failed;
  bool operator==(const SignalOutcome&) const = default;
};

std::string_view to_text(SignalResult r);

std::vector<ProcessIdentity> read_process_identities(const Roots& roots);

// SIGTERM from the last target to the first, a grace time, then SIGKILL for what still runs.
std::vector<SignalOutcome> signal_group(const Roots& roots,
                                        const std::vector<ProcessIdentity>& targets,
                                        const std::vector<ProcessIdentity>& identities,
                                        std::chrono::milliseconds grace);

// Asks applications to quit (SIGTERM, the polite request every desktop app handles) and waits
// for them; never forces anything.
std::vector<SignalOutcome> quit_apps(const Roots& roots,
                                     const std::vector<ProcessIdentity>& targets,
                                     const std::vector<ProcessIdentity>& identities,
                                     std::chrono::milliseconds wait = std::chrono::seconds(8));

}  // namespace brevolin::actions
