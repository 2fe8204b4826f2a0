// Turns an action kind and its target into a plan of what would be stopped, or the sentence
// that says why not. Planning reads and never changes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "commands/port_owner.h"
#include "model/frame.h"
#include "model/raw_process.h"
#include "platform/platform_facts.h"
#include "platform/processes.h"
#include "platform/tcp_sockets.h"

namespace brevolin::actions {

// A process as the program last listed it. The page names processes by pid and start second;
// the clock ticks kept here are what the signalling checks, so a pid taken again within the same
// second is another process.
struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;   // whole seconds since the epoch
  std::uint64_t start_ticks = 0;  // clock ticks since boot; 0 when the listing had none
  ProcessStart start() const { return {start_time, start_ticks}; }
  bool operator==(const ProcessIdentity&) const = default;
};

struct ActionPlan {
  std::string title;
  std::string subject;
  std::string verb;
  std::vector<ProcessIdentity> targets;
  std::vector<ProcessInfo> processes;
  std::optional<std::string> reopen_path;
  std::optional<std::string> caution;
  std::uint64_t predicted_bytes = 0;
  bool quit_as_app = false;
  std::vector<ProcessIdentity> process_ids;  // the identities of `processes`, in their order
};

// What the planner reads: a copy of the last Frame and, under `inner`, the last full sample's
// raw table and attribution map, plus the two live reads it makes per process.
struct PlannerInputs {
  const Frame* frame = nullptr;  // none before the first sample
  const std::vector<RawProcess>* raw_processes = nullptr;
  const std::unordered_map<std::int32_t, std::string>* process_groups = nullptr;  // pid → group id
  std::function<ProcessInfo(const RawProcess&)> make_row;
  std::function<std::vector<PortUse>(std::int32_t pid)> listening_ports;
  // The kernel's listening sockets with their owners, read when a port's holder is not found.
  std::function<std::vector<TcpListener>()> listeners;
  // Whether a process we may read holds every socket of a listener of the user's (a server
  // started since the sample); unset: taken as held.
  std::function<bool(const TcpListener&)> held_where_readable;
  AccountNames account_names;
  // Whether a process holds an established TCP connection now: a clean-up never takes what is
  // in use. Unset: nothing is known to be.
  std::function<bool(std::int32_t pid)> connected;
  const PlatformFacts* facts = nullptr;
  std::uint32_t own_pid = 0;  // never a target: the program does not stop itself
  std::uint32_t own_uid = 0;  // the user: only their own processes are ever targets
};

using PlanResult = std::variant<ActionPlan, std::string>;

PlanResult plan_action(const PlannerInputs& in, std::string_view kind, std::string_view target);

// The answer of `preview`, compact JSON.
std::string action_preview_json(const ActionPlan& plan);

}  // namespace brevolin::actions
