#include "sampler/take_sample.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>

#include "detect/agent_sessions.h"
#include "engine/grouping.h"
#include "engine/insight_engine.h"
#include "engine/orphan.h"
#include "platform/probe_math.h"
#include "platform/tcp_sockets.h"
#include "sampler/grouping_facts.h"
#include "sampler/sample_profile.h"
#include "sampler/sensor_reader.h"
#include "sampler/verdict.h"
#include "store/history_file.h"
#include "store/history_recording.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

struct Clocks {
  std::uint64_t t;
  double secs;
  UptimeClock::time_point at;
  std::optional<UptimeClock::time_point> previous;  // the sample before's
};

// How long after the sample before a sample may still carry the apps' figures of the last full
// one: the wait it was planned after, and as much again (at least two seconds) for a slow
// machine. A longer gap (the program stopped, held in a debugger, frozen with its machine) is
// nothing those figures measured: an app's rate from before it, times the gap, would credit it
// with bytes it never wrote.
double carried_secs_limit(const SamplerState& state) {
  const double planned = state.planned_secs.value_or(0);
  return planned + std::max(planned, 2.0);
}

bool gap_outgrew_plan(const SamplerState& state, UptimeClock::time_point now) {
  return state.last_sample_at &&
         seconds_since(*state.last_sample_at, now) > carried_secs_limit(state);
}

// `t` first, then the seconds since the previous sample: those the throughput probes measure
// this sample's rates over (the same reading of the uptime clock), whatever their length.
Clocks start_sample(SamplerState& state, float interval_secs, const SamplerClock& clock) {
  Clocks c;
  c.t = clock.wall_ms();
  const auto now = clock.now();
  c.secs = state.last_sample_at ? seconds_since(*state.last_sample_at, now)
                                : static_cast<double>(interval_secs);
  c.previous = state.last_sample_at;
  state.last_sample_at = now;
  state.planned_secs = interval_secs;
  c.at = now;
  return c;
}

void record(SamplerState& state, const Frame& frame, const Clocks& clock, GroupSeconds group_secs) {
  record_history(state.history_store, frame.t, frame.system, frame.groups, clock.secs, group_secs);
  note_unsaved(state.history_store, clock.at);
}

// The apps' disk rates were measured over the processes' counters since the last full sample, the
// whole gap included. Their network rates come from the poller, on its own time: rates it took
// before this gap began count only as long as a sample may carry them.
GroupSeconds full_sample_group_secs(const Clocks& clock, const NetRates& rates, double limit) {
  const bool net_spans_gap = rates.taken_at && clock.previous && *rates.taken_at >= *clock.previous;
  return {clock.secs, net_spans_gap ? clock.secs : std::min(clock.secs, limit)};
}

// The throughput probes take the sample's own time, so a rate times the sample's duration is
// exactly the bytes their counters grew by: today's totals never exceed the machine's counters.
void measure_machine(SamplerState& state, SystemStats& system, UptimeClock::time_point at) {
  read_cpu(state.roots, system.cpu, state.cpu_ticks);
  state.cpu_read_at = UptimeClock::now();
  system.memory = read_memory(state.roots);
  system.disk = read_disk(state.roots, state.disk_baseline, at);
  system.network = read_network(state.roots, state.net_baseline, at);
  system.gpu = read_gpu(state.roots, &state.pci_names);
}

// Thermal state, uptime, sensors and the battery: after the sample has been counted.
void measure_condition(SamplerState& state, SystemStats& system) {
  system.thermal = read_thermal_state(state.roots);
  system.uptimeSecs = read_uptime_secs(state.roots).value_or(0);
  system.sensors =
      read_sensors_cached(state.sensor_handles, state.cached_sensors, state.sample_count);
  system.power = state.cached_battery;
}

Frame full_sample(SamplerState& state, float interval_secs, const SamplerClock& clocks) {
  Frame frame;
  const double carried_limit = carried_secs_limit(state);
  Clocks clock = start_sample(state, interval_secs, clocks);
  frame.t = clock.t;
  SampleProfile profile;

  measure_machine(state, frame.system, clock.at);
  if (state.sample_count % 5 == 0 || !state.cached_battery)
    state.cached_battery = read_battery(state.roots);
  state.sample_count += 1;
  profile.phase("machine");

  std::vector<RawProcess> table = read_processes(state.process_sampler, clock.at);
  profile.phase("processes");

  // One socket table for every process row the sessions show.
  TcpSnapshot sockets = make_tcp_snapshot(state.roots);
  OrphanParents parents = find_orphan_parents(table);
  const auto own_uid = static_cast<std::uint32_t>(getuid());
  ProcessInfoContext info{&sockets, &parents, own_uid, &state.platform_facts,
                          static_cast<std::int32_t>(getpid())};
  SessionContext context =
      make_session_context(state.roots.home, std::move(table), frame.t, own_uid,
                           [&info](const RawProcess& row) { return make_process_info(row, info); });
  context.facts = &state.platform_facts;
  // The context holds the sample's table from here on: copying it cost every full sample a copy
  // of every row's texts.
  const std::vector<RawProcess>& processes = context.processes;
  // Asked only about what would otherwise be offered for stopping, so an idle machine never walks
  // the kernel's connection table for it.
  const InUseProbe in_use{
      [&sockets](std::int32_t pid) { return holds_tcp_connection(sockets, pid); },
      static_cast<std::int32_t>(getpid())};
  SessionStep step = detect_agent_sessions(
      context, state.config,
      ServerScanFacts{&parents, &state.platform_facts, frame.t / 1000, in_use});
  frame.sessions = std::move(step.sessions);
  frame.orphans = std::move(step.orphans);
  frame.warnings = std::move(step.warnings);
  for (std::string& said : unreadable_store_sentences(*state.unreadable_stores))
    frame.warnings.push_back(std::move(said));
  profile.phase("detect");

  NetRates rates = state.net_rates->copy();
  const DesktopApps& apps =
      current_desktop_apps(state.desktop_apps, state.roots, UptimeClock::now());
  GroupingFacts facts =
      linux_grouping_facts(state.platform_facts, apps, state.process_sampler, *state.account_names);
  const auto listeners = listening_ports_by_holder(sockets, state.listeners);
  const auto ports_of = [&listeners](const RawProcess& p) {
    auto it = listeners.find(p.pid);
    return it != listeners.end() ? it->second : std::vector<PortUse>{};
  };
  Grouping grouping = build_groups({processes, frame.sessions, frame.orphans, rates, own_uid,
                                    static_cast<std::int32_t>(getpid()), frame.t / 1000, facts,
                                    state.roots.home, ports_of});
  frame.groups = std::move(grouping.groups);
  std::unordered_map<std::int32_t, std::string>& pid_groups = grouping.pid_groups;
  const std::optional<std::string>& own_group_id = grouping.own_group_id;
  measure_condition(state, frame.system);
  frame.system.processCount = processes.size();
  frame.system.approximateCount = static_cast<std::uint64_t>(std::count_if(
      processes.begin(), processes.end(), [](const RawProcess& p) { return !p.direct; }));
  float watts = 0;
  for (const auto& p : processes) watts += p.watts;
  frame.system.appsWatts = watts;
  profile.phase("group");

  record(state, frame, clock, full_sample_group_secs(clock, rates, carried_limit));
  if (history_save_due(state.history_store, clock.at))
    save_history(state.history_store, state.unreadable_stores.get());
  BluetoothSnapshot bluetooth = state.bluetooth_state->copy();
  frame.insights =
      derive_insights({frame.system, frame.groups, frame.sessions, frame.orphans, processes,
                       pid_groups, state.history_store, state.config, bluetooth, frame.t,
                       own_group_id, state.platform_facts.os_name, &in_use});
  apply_first_seen(frame.insights, state.insight_first_seen, frame.t);
  frame.verdict = build_verdict(frame.insights, frame.groups, frame.system.cpu.total, own_group_id,
                                left_behind_entries(frame.orphans));
  profile.phase("insights");

  state.raw_processes = std::move(context.processes);
  state.process_groups = std::move(pid_groups);
  frame.intervalSecs = interval_secs;
  frame.sampleSecs = clock.secs;
  state.last_full_frame = frame;
  return frame;
}

Frame light_sample(SamplerState& state, float interval_secs, const SamplerClock& clocks) {
  Frame frame = *state.last_full_frame;
  Clocks clock = start_sample(state, interval_secs, clocks);
  frame.t = clock.t;
  SystemStats carried = std::move(frame.system);
  frame.system = SystemStats{};
  measure_machine(state, frame.system, clock.at);
  state.sample_count += 1;
  measure_condition(state, frame.system);
  frame.system.processCount = carried.processCount;
  frame.system.approximateCount = carried.approximateCount;
  frame.system.appsWatts = carried.appsWatts;
  // Within the time a sample may carry them (a longer gap takes a full sample).
  record(state, frame, clock, GroupSeconds{clock.secs, clock.secs});
  frame.intervalSecs = interval_secs;
  frame.sampleSecs = clock.secs;
  return frame;
}

}  // namespace

Frame take_sample(SamplerState& state, bool full, float interval_secs, const SamplerClock& clock) {
  if (full || !state.last_full_frame || gap_outgrew_plan(state, clock.now()))
    return full_sample(state, interval_secs, clock);
  return light_sample(state, interval_secs, clock);
}

void prime_sampler(SamplerState& state) {
  CpuStats unused;
  read_cpu(state.roots, unused, state.cpu_ticks);
  state.cpu_read_at = UptimeClock::now();
}

Frame take_sample_in_time(std::mutex& lock, SamplerState& state, bool full, float interval_secs,
                          const SamplerClock& clock) {
  UptimeClock::duration settle{};
  {
    std::lock_guard held(lock);
    if (state.cpu_read_at) settle = *state.cpu_read_at + kCpuSpanMin - clock.now();
  }
  if (settle > UptimeClock::duration::zero()) clock.sleep(settle);
  std::lock_guard held(lock);
  return take_sample(state, full, interval_secs, clock);
}

}  // namespace brevolin
