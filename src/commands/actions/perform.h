// Carries out a confirmed action: plan again, measure, stop, settle, measure, summarise, log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "commands/actions/planner.h"
#include "commands/actions/signalling.h"
#include "store/action_log.h"
#include "util/words.h"

namespace brevolin::actions {

struct ActionOutcome {
  std::vector<SignalOutcome> outcomes;
  std::uint64_t predicted_bytes = 0;
  std::int64_t freed_bytes = 0;
  std::uint32_t settled_ms = 2500;
  std::vector<std::uint16_t> freed_ports;
  std::string summary;
};

using Millis = std::chrono::milliseconds;

// Everything perform touches outside itself, so tests can stand in for the machine.
struct PerformDeps {
  std::function<PlanResult()> plan;
  std::function<std::uint64_t()> used_memory;
  std::function<std::vector<ProcessIdentity>()> identities;
  std::function<std::vector<SignalOutcome>(const std::vector<ProcessIdentity>& targets,
                                           const std::vector<ProcessIdentity>& identities,
                                           Millis grace)>
      signal_group;
  std::function<std::vector<SignalOutcome>(const std::vector<ProcessIdentity>& targets,
                                           const std::vector<ProcessIdentity>& identities)>
      quit_apps;
  std::function<void(Millis)> sleep;
  std::function<std::set<std::uint16_t>()> listening_ports;  // ports some process listens on now
  std::function<bool(const std::string& path)> reopen;       // true when the app was started
  std::function<void(ActionRecord)> record;
  std::function<std::uint64_t()> now_ms;
  std::string os_name{words::os_fallback};  // the OS's own name, for the summary
};

// The machine's side of PerformDeps; plan and record are the caller's.
PerformDeps machine_perform_deps(const Roots& roots);

std::variant<ActionOutcome, std::string> perform_action(const PerformDeps& deps,
                                                        const std::string& kind,
                                                        const std::string& target);

std::string past_tense_label(std::string_view verb);
std::string action_outcome_json(const ActionOutcome& outcome);

// Opens an application again from its desktop entry; false when it could not be started.
bool reopen_application(const std::string& path);

}  // namespace brevolin::actions
