// One full sample's attribution on a crowded machine: 2,000 processes in 400 groups, each
// group with three hours of minute series, 50 MCP server processes started by ten apps, and
// then every insight rule and the verdict. Runs on every tick while a window is shown.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/grouping.h"
#include "engine/insight_engine.h"
#include "sampler/grouping_facts.h"
#include "sampler/verdict.h"

namespace {

using namespace brevolin;

// kMe is the uid of every fake process and is also passed to build_groups. With i % kGroups, each
// of the 400 groups gets 2000 / 400 = 5 processes, and the first kMcp of them run server commands.
constexpr std::uint32_t kMe = 1000;
constexpr int kGroups = 400;
constexpr int kProcesses = 2000;
constexpr int kMcp = 50;

// Everything one sample's attribution reads. Members not filled in crowded_machine keep their
// defaults, and sessions and orphans stay empty.
struct Machine {
  std::vector<RawProcess> processes;
  ProcessSamplerState table;
  DesktopApps apps;
  HistoryStore history;
  SystemStats system;
  BluetoothSnapshot bluetooth;
  Config config = default_config();
  std::vector<Session> sessions;
  std::vector<ProcessInfo> orphans;
  NetRates rates;
};

// Each g yields one id. It keys the desktop app, builds its .desktop path (also the history key),
// and appears in the cgroup scope name, so all three refer to the same app.
std::string app_name(int g) { return "org.example.App" + std::to_string(g); }

Machine crowded_machine() {
  Machine m;
  for (int g = 0; g < kGroups; ++g) {
    m.apps.by_id.emplace(app_name(g),
                         DesktopApp{"/usr/share/applications/" + app_name(g) + ".desktop",
                                    "Example App " + std::to_string(g), std::nullopt});
  }
  for (int i = 0; i < kProcesses; ++i) {
    const int g = i % kGroups;
    RawProcess p;
    p.pid = p.responsible_pid = 10'000 + i;
    // Server name and parent both come from i % 10. Each parent pid 10050–10059 (the rows for i =
    // 50–59) starts five processes that share one server name. Each of those five still sits in
    // its own group's cgroup: i = 3 and i = 13 both have parent 10053 but scopes for groups 3 and
    // 13.
    p.ppid = i < kMcp ? 10'000 + kMcp + (i % 10) : 1;
    p.uid = kMe;
    // Distinct start times make each ProcessKey{pid, start_time} unique.
    p.start_time = 1'765'000'000 + static_cast<std::uint64_t>(i);
    p.path = "/opt/example/app" + std::to_string(g) + "/bin/worker";
    p.name = "worker";
    // The first 50 are MCP servers: ten server names, each started by five different apps.
    p.command = i < kMcp ? "npx -y @modelcontextprotocol/server-" + std::to_string(i % 10)
                         : "/opt/example/app" + std::to_string(g) +
                               "/bin/worker --type=renderer --enable-features=Something,Else";
    // Memory rises by 1000 bytes per row: row 0 has 50,000,000 bytes and row 1999 has 51,999,000.
    p.memory_bytes = 50'000'000ULL + static_cast<std::uint64_t>(i) * 1000;
    p.cpu_percent = 10.0f;
    p.disk_write_bps = 1000;
    m.processes.push_back(p);
    ProcessIdentity id;
    id.pid = p.pid;
    id.start_time = p.start_time;
    id.cgroup = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-" + app_name(g) +
                "-" + std::to_string(4000 + g) + ".scope";
    // Keyed by the same pid and start_time as the raw row, so the identity lookup for every
    // process finds its cgroup.
    m.table.identities.emplace(ProcessKey{p.pid, p.start_time}, id);
    m.rates.rates[static_cast<std::uint32_t>(p.pid)] = {100.0, 50.0};
  }
  for (int g = 0; g < kGroups; ++g) {
    // The series is keyed by the desktop file path. It holds 180 points spaced 60,000 apart,
    // starting at 0.
    auto& series = m.history.group_minutes["/usr/share/applications/" + app_name(g) + ".desktop"];
    for (int t = 0; t < 180; ++t) {
      GroupMinutePoint p;
      p.t = static_cast<std::uint64_t>(t) * 60'000;
      // Odd groups climb 20,000,000 per point: at t = 179 memory is 250,000,000 + 179 × 20,000,000
      // = 3,830,000,000. Even groups climb 1 byte per point.
      p.memory = 250'000'000ULL + static_cast<std::uint64_t>(t) * (g % 2 ? 20'000'000 : 1);
      // Every seventh group (g = 0, 7, …, 399) gets cpu 120, which makes 58 groups; all others get
      // 1.
      p.cpu = g % 7 == 0 ? 120.0f : 1.0f;
      p.disk_written = 1e6;
      p.net_bytes = 1e6;
      p.energy_j = 60;
      series.push_back(p);
    }
  }
  // 1800 recent system points, all with pressure 60.
  for (int i = 0; i < 1800; ++i) {
    SysPoint p;
    p.pressure = 60;
    m.history.recent.push_back(p);
  }
  // 32 GiB of memory, 1 GiB free of a 1 TiB disk, warning memory pressure and a serious thermal
  // state feed the system-wide rules.
  m.system.memory.total = 32ULL << 30;
  m.system.memory.pressure = MemoryPressure::warning;
  m.system.disk.total = 1ULL << 40;
  m.system.disk.free = 1ULL << 30;
  m.system.thermal = ThermalState::serious;
  m.system.power = PowerStats{};
  return m;
}

// The machine and facts are built once, outside the timed loop. Each iteration then runs the full
// chain in order, because each step consumes the previous one's output: facts, then groups, then
// insights, then the verdict.
void BM_GroupingAndInsights(benchmark::State& state) {
  const Machine m = crowded_machine();
  PlatformFacts facts;
  facts.system_prefixes = {"/usr/sbin/", "/sbin/", "/usr/libexec/", "/usr/lib/", "/lib/"};
  facts.system_cgroups = {"system.slice", "init.scope"};
  std::size_t insights = 0;
  for (auto _ : state) {
    // The grouping facts are rebuilt every iteration, so their cost is part of the measured
    // sample.
    const GroupingFacts g = linux_grouping_facts(facts, m.apps, m.table);
    // The time given here exceeds every start_time (the largest is 1,765,001,999). derive_insights
    // later gets the same number multiplied by 1000.
    Grouping grouping =
        build_groups({m.processes, m.sessions, m.orphans, m.rates, kMe, 999, 1'765'100'000, g});
    std::vector<Insight> found =
        derive_insights({m.system, grouping.groups, m.sessions, m.orphans, m.processes,
                         grouping.pid_groups, m.history, m.config, m.bluetooth, 1'765'100'000'000,
                         grouping.own_group_id, facts.os_name});
    Verdict v = build_verdict(found, grouping.groups, 40.0f, grouping.own_group_id);
    // Only the last iteration's count survives, and it feeds the "insights" counter.
    insights = found.size();
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(grouping);
  }
  // Counters attach the workload's size to the timing.
  state.counters["groups"] = kGroups;
  state.counters["insights"] = static_cast<double>(insights);
}
BENCHMARK(BM_GroupingAndInsights)->Unit(benchmark::kMillisecond);

}  // namespace
