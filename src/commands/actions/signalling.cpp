/*
 * Carries out the stopping of planned processes. Each target is first matched by pid and start
 * against a fresh identity listing. It is then opened as a signal target, and only opened targets
 * are signalled, so later signals and liveness checks reach that same process. signal_group sends
 * SIGTERM, polls until the grace ends and escalates survivors to SIGKILL, while quit_apps sends
 * SIGTERM and only reports whether each app left within the wait. Every target yields exactly one
 * SignalOutcome.
 */
#include "commands/actions/signalling.h"

#include <signal.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/process_signals.h"
#include "platform/processes.h"

namespace brevolin::actions {
namespace {

using Clock = std::chrono::steady_clock;

// Pairs a target with its opened handle, so the checks after signalling keep using that handle and
// the planned start.
struct Opened {
  ProcessIdentity id;
  SignalTarget target;
};

// The identity check against the identities read just before the call, then the handle that
// keeps the process from being confused with a newer one.
std::optional<SignalResult> check(const Roots& roots, const ProcessIdentity& t,
                                  const std::vector<ProcessIdentity>& identities,
                                  SignalTarget& out) {
  bool pid_seen = false;
  bool match = false;
  for (const auto& i : identities) {
    if (i.pid != t.pid) continue;
    pid_seen = true;
    if (same_start(t.start(), i.start())) match = true;
  }
  // A pid listed with another start now belongs to a newer process, giving identity_mismatch; a
  // pid not listed at all has ended, giving already_gone.
  if (!match) return pid_seen ? SignalResult::identity_mismatch : SignalResult::already_gone;
  // Only a listed match is opened; the open is given the planned start again, so a process
  // replaced between the listing and this call comes back as mismatch.
  out = open_signal_target(roots, t.pid, t.start());
  switch (out.result) {
    case OpenResult::ok: return std::nullopt;
    case OpenResult::gone: return SignalResult::already_gone;
    case OpenResult::mismatch: return SignalResult::identity_mismatch;
    case OpenResult::refused: return SignalResult::failed;
  }
  return SignalResult::failed;
}

void wait_until_gone(const Roots& roots, const std::vector<Opened>& procs,
                     Clock::time_point deadline) {
  for (;;) {
    // Polls every 100 ms and returns at the deadline even if some still run, or as soon as none
    // does; an empty list returns on the first pass.
    if (Clock::now() >= deadline) return;
    bool any = std::any_of(procs.begin(), procs.end(), [&](const Opened& p) {
      return still_running(roots, p.target, p.id.start());
    });
    if (!any) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// A signal that finds its process collected already: it ended on its own after it was checked (a
// shell whose child was signalled just before exits with it), which is no process that could not
// be stopped.
SignalResult unsent(const Roots& roots, const Opened& o, SignalResult ended) {
  return still_running(roots, o.target, o.id.start()) ? SignalResult::failed : ended;
}

}  // namespace

std::string_view to_text(SignalResult r) {
  switch (r) {
    case SignalResult::already_gone: return "already-gone";
    case SignalResult::identity_mismatch: return "identity-mismatch";
    case SignalResult::failed: return "failed";
    case SignalResult::terminated: return "terminated";
    case SignalResult::killed: return "killed";
    case SignalResult::quit: return "quit";
    case SignalResult::still_running: return "still-running";
  }
  return "failed";
}

std::vector<ProcessIdentity> read_process_identities(const Roots& roots) {
  std::vector<ProcessIdentity> out;
  for (std::int32_t pid : list_all_pids(roots)) {
    // A pid whose start cannot be read is left out, so check later reports it as already gone.
    if (auto start = process_start(roots, pid))
      out.push_back({static_cast<std::uint32_t>(pid), start->seconds, start->ticks});
  }
  return out;
}

std::vector<SignalOutcome> signal_group(const Roots& roots,
                                        const std::vector<ProcessIdentity>& targets,
                                        const std::vector<ProcessIdentity>& identities,
                                        std::chrono::milliseconds grace) {
  std::vector<SignalOutcome> out;
  if (targets.empty()) return out;
  std::vector<Opened> signalled;
  // Walks the targets backwards: for [A, B, C] the SIGTERMs go to C, then B, then A. Outcomes for
  // targets that fail the check or the send are recorded during this walk, ahead of every
  // signalled target's outcome.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    Opened o{*it, {}};
    if (auto fail = check(roots, *it, identities, o.target)) {
      out.push_back({it->pid, *fail});
      continue;
    }
    if (!send_signal(roots, o.target, it->start(), SIGTERM)) {
      out.push_back({it->pid, unsent(roots, o, SignalResult::already_gone)});
      continue;
    }
    signalled.push_back(std::move(o));
  }
  if (signalled.empty()) return out;
  // One grace for the whole group: the deadline is set once after all SIGTERMs, not per process.
  wait_until_gone(roots, signalled, Clock::now() + grace);
  for (const auto& o : signalled) {
    if (!still_running(roots, o.target, o.id.start())) {
      out.push_back({o.id.pid, SignalResult::terminated});
    } else {
      // A failed SIGKILL on a process that has exited meanwhile counts as terminated, not failed.
      bool ok = send_signal(roots, o.target, o.id.start(), SIGKILL);
      out.push_back(
          {o.id.pid, ok ? SignalResult::killed : unsent(roots, o, SignalResult::terminated)});
    }
  }
  return out;
}

std::vector<SignalOutcome> quit_apps(const Roots& roots,
                                     const std::vector<ProcessIdentity>& targets,
                                     const std::vector<ProcessIdentity>& identities,
                                     std::chrono::milliseconds wait) {
  std::vector<SignalOutcome> out;
  std::vector<Opened> asked;
  for (const auto& t : targets) {
    Opened o{t, {}};
    if (auto fail = check(roots, t, identities, o.target)) {
      out.push_back({t.pid, *fail});
      continue;
    }
    if (!send_signal(roots, o.target, t.start(), SIGTERM)) {
      out.push_back({t.pid, unsent(roots, o, SignalResult::already_gone)});
      continue;
    }
    asked.push_back(std::move(o));
  }
  wait_until_gone(roots, asked, Clock::now() + wait);
  for (const auto& o : asked) {
    // An app still running after the wait is only reported, never killed.
    out.push_back({o.id.pid, still_running(roots, o.target, o.id.start())
                                 ? SignalResult::still_running
                                 : SignalResult::quit});
  }
  return out;
}

}  // namespace brevolin::actions
