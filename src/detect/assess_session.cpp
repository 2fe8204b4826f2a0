/*
 * Gives one session its state and verdict text. It first merges the session's ports, then decides
 * from whether any process exists, whether activity was recorded, how long it has been idle
 * against the configured stale and abandoned hours, and, for stale or abandoned sessions, live
 * port connections and CPU use.
 */
#include "detect/assess_session.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/ports.h"
#include "util/format.h"

namespace brevolin {

namespace {

// Saturates instead of overflowing: 2 gives 7200, and anything above max/3600 gives the maximum.
std::uint64_t hours_to_secs(std::uint64_t hours) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max() / 3600;
  return hours > kMax ? std::numeric_limits<std::uint64_t>::max() : hours * 3600;
}

// Each process's ports are merged into one list for the session.
std::vector<PortUse> session_ports(const Session& s) {
  std::vector<PortUse> out;
  for (const ProcessInfo& p : s.processes) merge_ports(out, p.ports);
  return out;
}

}  // namespace

void assess_session(Session& s, std::uint64_t now_ms, const Config& config) {
  s.ports = session_ports(s);

  // Ghost needs no pid and no processes; an Ollama session never becomes a ghost.
  if (!s.pid && s.processes.empty() && s.tool != SessionTool::ollama) {
    s.state = SessionState::ghost;
    s.verdict = "Recorded as running, but the process is gone. Leftover entry.";
    return;
  }

  // With no activity time, CPU above 8% means working. The running time is 0 when the start time
  // is absent or lies in the future.
  if (!s.lastActive) {
    s.state = s.cpuPercent > 8.0f ? SessionState::working : SessionState::idle;
    const std::uint64_t running =
        s.startedAt && *s.startedAt <= now_ms ? (now_ms - *s.startedAt) / 1000 : 0;
    s.verdict = "Running for " + format_duration_short(running) +
                ". No activity log for this tool, so idle time is unknown.";
    return;
  }

  // The reference is the later of the last activity and the start time (seconds turned into
  // saturated milliseconds), so a session that started after its last recorded activity counts as
  // idle from its start.
  std::uint64_t reference = *s.lastActive;
  if (s.startTime) {
    const std::uint64_t started_ms = *s.startTime > std::numeric_limits<std::uint64_t>::max() / 1000
                                         ? std::numeric_limits<std::uint64_t>::max()
                                         : *s.startTime * 1000;
    reference = std::max(reference, started_ms);
  }
  // Clamped to zero when the clock reads earlier than the reference.
  const std::uint64_t idle_ms = now_ms > reference ? now_ms - reference : 0;
  const std::uint64_t idle_s = idle_ms / 1000;
  const std::string d = format_duration_short(idle_s);
  // Stale has a floor of 1800 s, so staleHours 0 still waits 30 minutes. Abandoned has no floor:
  // with staleHours 2 and abandonedHours 24, 3 h idle is stale and 25 h is abandoned.
  const std::uint64_t stale = std::max<std::uint64_t>(hours_to_secs(config.staleHours), 1800);
  const std::uint64_t abandoned = hours_to_secs(config.abandonedHours);

  // Under 3 minutes idle always counts as working.
  if (idle_ms < 180'000) {
    s.state = SessionState::working;
    s.verdict = "Active " + d + " ago. Leave it alone.";
    return;
  }
  if (idle_s < stale) {
    s.state = SessionState::idle;
    s.verdict = "Idle " + d + ". Probably waiting on you.";
    return;
  }
  if (idle_s < abandoned) {
    s.state = SessionState::stale;
    s.verdict = "Untouched for " + d + ", still holding memory.";
  } else {
    s.state = SessionState::abandoned;
    s.verdict = "Untouched for " + d + ". Almost certainly forgotten.";
  }

  // This is reached only for stale or abandoned sessions.
  std::uint64_t live = 0;
  std::string busy;
  for (const PortUse& p : s.ports) {
    live += p.connections;
    if (p.connections > 0) {
      if (!busy.empty()) busy += ' ';
      busy += ':';  // appended apart: GCC 12 misreads ":" + a temporary as an overlapping copy
      busy += std::to_string(p.port);
    }
  }
  // Ports 3000 (2 connections) and 5173 (1 connection) give ":3000 :5173" and 3 live connections,
  // and the session goes back to idle. Otherwise, CPU above 15% makes it working.
  if (live > 0) {
    s.state = SessionState::idle;
    s.verdict = "Untouched for " + d + ", but " + busy + " still has " + std::to_string(live) +
                " live connection" + (live == 1 ? "" : "s") + " — something is using it.";
  } else if (s.cpuPercent > 15.0f) {
    s.state = SessionState::working;
    s.verdict = "Quiet for " + d + " but using " + format_fixed(s.cpuPercent, 0) +
                "% CPU — a tool call is probably still running.";
  }
}

}  // namespace brevolin
