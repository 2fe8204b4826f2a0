/*
 * Carries out a planned action through the PerformDeps callbacks. It plans again, reads used
 * memory, asks apps to quit or signals process groups, waits for the system to settle, and reads
 * memory again. Then it works out which ports came free and builds a one-line summary, which it
 * logs unless the system refused. machine_perform_deps binds each machine callback to one Roots,
 * and plan, record and os_name are left to the caller. action_outcome_json turns the outcome into
 * the page's JSON.
 */
#include "commands/actions/perform.h"

#include <algorithm>
#include <map>
#include <thread>

#include "platform/machine_probes.h"
#include "platform/opener.h"
#include "platform/tcp_sockets.h"
#include "util/format.h"
#include "util/json_writer.h"
#include "util/local_time.h"
#include "util/text.h"

namespace brevolin::actions {
namespace {

// When the predicted size is below this, the summary names no byte figures.
constexpr std::uint64_t kSmallAction = 67'108'864;  // 64 MiB
// Grace for processes still alive after every app has answered the quit.
constexpr Millis kAfterQuitGrace{3000};
constexpr Millis kSignalGrace{8000};
// Wait between signalling and the second memory reading.
constexpr Millis kSettle{2500};

// "stop", "force quit", "clean up": the confirm button's verb inside a sentence.
std::string verb_in_sentence(std::string_view verb) { return to_lower(verb); }

// Counts as ended: quit, killed, terminated or already gone. The still_running, failed and
// identity_mismatch results do not count.
bool gone_result(SignalResult r) {
  return r == SignalResult::quit || r == SignalResult::killed || r == SignalResult::terminated ||
         r == SignalResult::already_gone;
}

}  // namespace

std::string past_tense_label(std::string_view verb) {
  if (verb == "Quit") return "Quit";
  if (verb == "Force Quit") return "Force quit";
  if (verb == "Close") return "Closed";
  if (verb == "Restart") return "Restarted";
  if (verb == "Clean up") return "Cleaned up";
  // Any verb not listed above, "Stop" included, reads as "Stopped".
  return "Stopped";
}

bool reopen_application(const std::string& path) {
  // The "bundle" of a desktop app is its desktop entry; launching it runs its own Exec line.
  return launch_desktop_entry(path);
}

PerformDeps machine_perform_deps(const Roots& roots) {
  PerformDeps d;
  // Each lambda captures roots by value, so the deps do not depend on the caller's Roots object.
  d.used_memory = [roots] { return read_memory(roots).used; };
  d.identities = [roots] { return read_process_identities(roots); };
  d.signal_group = [roots](const auto& t, const auto& ids, Millis grace) {
    return signal_group(roots, t, ids, grace);
  };
  d.quit_apps = [roots](const auto& t, const auto& ids) { return quit_apps(roots, t, ids); };
  d.sleep = [](Millis ms) { std::this_thread::sleep_for(ms); };
  d.listening_ports = [roots] { return listening_tcp_ports(roots); };
  d.reopen = reopen_application;
  d.now_ms = wall_clock_ms;
  return d;
}

std::variant<ActionOutcome, std::string> perform_action(const PerformDeps& deps,
                                                        const std::string& kind,
                                                        const std::string& target) {
  // Plans again now, against current processes. A refusal string passes straight back to the
  // caller.
  PlanResult planned = deps.plan();
  if (auto* refusal = std::get_if<std::string>(&planned)) return *refusal;
  const ActionPlan& plan = std::get<ActionPlan>(planned);

  // Pairs each planned pid with its ports, so they can be matched against the outcomes after
  // signalling.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> port_list;
  for (const auto& p : plan.processes) {
    std::vector<std::uint16_t> ports;
    for (const auto& u : p.ports) ports.push_back(u.port);
    port_list.emplace_back(p.pid, std::move(ports));
  }

  const std::uint64_t before = deps.used_memory();
  ActionOutcome out;
  out.predicted_bytes = plan.predicted_bytes;
  // If every app quit or was already gone, any planned process still present with the same pid and
  // start is signalled. If some app did not quit, nothing more is sent.
  if (plan.quit_as_app) {
    out.outcomes = deps.quit_apps(plan.targets, deps.identities());
    bool all_gone =
        std::all_of(out.outcomes.begin(), out.outcomes.end(), [](const SignalOutcome& o) {
          return o.result == SignalResult::quit || o.result == SignalResult::already_gone;
        });
    if (all_gone) {
      auto ids = deps.identities();
      std::vector<ProcessIdentity> survivors;
      for (const auto& p : plan.process_ids)
        if (std::any_of(ids.begin(), ids.end(), [&](const ProcessIdentity& i) {
              // Matching the start as well as the pid keeps a new process that reuses the pid from
              // being taken as a survivor.
              return i.pid == p.pid && same_start(p.start(), i.start());
            }))
          survivors.push_back(p);
      if (!survivors.empty()) {
        auto more = deps.signal_group(survivors, ids, kAfterQuitGrace);
        out.outcomes.insert(out.outcomes.end(), more.begin(), more.end());
      }
    }
  } else {
    out.outcomes = deps.signal_group(plan.targets, deps.identities(), kSignalGrace);
  }

  deps.sleep(kSettle);
  const std::uint64_t after = deps.used_memory();
  // Signed: memory that grew meanwhile is a negative figure, not a wrapped huge one.
  out.freed_bytes = static_cast<std::int64_t>(before) - static_cast<std::int64_t>(after);

  std::set<std::uint16_t> freed;
  // A process's ports count as freed only when its outcome shows it ended. For example, pid 42 on
  // ports 3000 and 3001 that quit adds both.
  for (const auto& [pid, ports] : port_list) {
    // A named copy: clang before 16 cannot capture a structured binding.
    const auto owner = pid;
    bool stopped = std::any_of(
        out.outcomes.begin(), out.outcomes.end(),
        [&](const SignalOutcome& o) { return o.pid == owner && gone_result(o.result); });
    if (stopped) freed.insert(ports.begin(), ports.end());
  }
  // A port that something listens on again (a pre-forked sibling, a supervisor's restart) is
  // not free, whoever holds it now.
  if (!freed.empty()) {
    // The listening table is read only when some port might be free.
    auto held = deps.listening_ports();
    for (auto p : held) freed.erase(p);
  }
  out.freed_ports.assign(freed.begin(), freed.end());

  // The prediction is clamped into the signed range so it can be compared with F. With P = 100 MiB
  // and F = 30 MiB, F < P/2 chooses the "back so far" wording.
  const std::int64_t P =
      static_cast<std::int64_t>(std::min<std::uint64_t>(plan.predicted_bytes, INT64_MAX));
  const std::int64_t F = out.freed_bytes;
  // S counts processes still running; X counts those that failed or whose identity no longer
  // matched.
  std::size_t S = 0, X = 0;
  for (const auto& o : out.outcomes) {
    if (o.result == SignalResult::still_running) ++S;
    if (o.result == SignalResult::failed || o.result == SignalResult::identity_mismatch) ++X;
  }
  // Nothing ended and the system refused: a failure, never told as done nor counted as a fix.
  const bool refused = X > 0 && S == 0 &&
                       std::none_of(out.outcomes.begin(), out.outcomes.end(),
                                    [](const SignalOutcome& o) { return gone_result(o.result); });
  // A restart that cannot open the app again is only the quit (or stop) it began with, and says
  // so: saying "Restarted" then would report a failure as success.
  const bool restarting = plan.verb == "Restart";
  // Short-circuiting means reopen runs only for a Restart that has a path, with nothing still open
  // and no refusal.
  const bool reopened =
      restarting && S == 0 && !refused && plan.reopen_path && deps.reopen(*plan.reopen_path);
  const std::string label = restarting && !reopened ? (plan.quit_as_app ? "Quit" : "Stopped")
                                                    : past_tense_label(plan.verb);
  std::string summary;
  // A process still open replaces the memory and port wording entirely.
  if (S > 0) {
    summary = plan.subject +
              " was asked to quit and is still open \u2014 it may be waiting for you to save.";
  } else {
    if (plan.predicted_bytes < kSmallAction) {
      summary = label + " " + plan.subject;
    } else if (F < P / 2) {
      // F at or below zero means memory stayed level or grew elsewhere.
      if (F <= 0)
        summary = label + " " + plan.subject + ". It was holding " +
                  format_bytes(plan.predicted_bytes) +
                  "; other apps grew meanwhile, so the total barely moved";
      else
        summary = label + " " + plan.subject + ". " + format_bytes(static_cast<std::uint64_t>(F)) +
                  " back so far of " + format_bytes(plan.predicted_bytes) +
                  " expected; the rest returns as " + deps.os_name + " settles";
    } else {
      summary =
          label + " " + plan.subject + ". " + format_bytes(static_cast<std::uint64_t>(F)) + " back";
    }
    // For the subject "node on port 3000" with freed ports {3000}, the text ends ", now free."
    // instead of naming the port again.
    const bool subject_names_port =
        out.freed_ports.size() == 1 &&
        plan.subject.ends_with(" on port " + std::to_string(out.freed_ports[0]));
    if (subject_names_port) {
      summary += ", now free";  // "node on port 3000" already says which port
    } else if (!out.freed_ports.empty()) {
      summary += out.freed_ports.size() > 1 ? ", ports " : ", port ";
      for (std::size_t i = 0; i < out.freed_ports.size(); ++i) {
        if (i) summary += ", ";
        summary += std::to_string(out.freed_ports[i]);
      }
      summary += " free";
    }
    summary += ".";
  }
  // The count of unstoppable processes is added even after the still-open sentence.
  if (X > 0) {
    summary += " ";
    summary += std::to_string(X);
    summary += X == 1 ? " process could not be stopped." : " processes could not be stopped.";
  }

  if (restarting && S == 0 && !reopened)
    summary += plan.reopen_path ? " It could not be opened again."
                                : " Only apps can be opened again, so start it yourself.";
  // A successful reopen replaces the whole summary, ports and failure count included; a negative F
  // shows as 0.
  if (reopened) {
    if (plan.predicted_bytes < kSmallAction)
      summary = "Restarted " + plan.subject + ".";
    else
      summary = "Restarted " + plan.subject + ". " +
                format_bytes(F > 0 ? static_cast<std::uint64_t>(F) : 0) + " came back.";
  }
  // A refusal overrides every earlier wording.
  if (refused)
    summary = "Brevolin could not " + verb_in_sentence(plan.verb) + " " + plan.subject + ".";
  out.summary = summary;

  // Refused actions are not logged; the record keeps F signed.
  if (!refused)
    deps.record(ActionRecord{deps.now_ms(), kind, target, plan.predicted_bytes, F, summary});
  return out;
}

// Writes the pid and result text for each outcome, then the byte figures, settledMs, the freed
// ports and the summary.
std::string action_outcome_json(const ActionOutcome& o) {
  json::Writer w;
  w.begin_object();
  w.key("outcomes");
  w.begin_array();
  for (const auto& s : o.outcomes) {
    w.begin_object();
    w.field("pid", s.pid);
    w.field("result", to_text(s.result));
    w.end_object();
  }
  w.end_array();
  w.field("predictedBytes", o.predicted_bytes);
  w.field("freedBytes", o.freed_bytes);
  w.field("settledMs", o.settled_ms);
  w.key("freedPorts");
  w.begin_array();
  for (auto p : o.freed_ports) w.number(static_cast<unsigned>(p));
  w.end_array();
  w.field("summary", o.summary);
  w.end_object();
  return w.take();
}

}  // namespace brevolin::actions
