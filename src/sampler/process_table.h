// The process phase of a full sample: one row per process with its identity texts (read once per
// process), memory and the CPU and disk rates since the previous full sample.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/orphan.h"
#include "model/frame.h"
#include "model/raw_process.h"
#include "platform/platform_facts.h"
#include "platform/processes.h"
#include "platform/roots.h"
#include "platform/tcp_sockets.h"
#include "sampler/ps_rows.h"

namespace brevolin {

// A process is its pid together with its start time; the clock ticks part two processes that
// took one pid within the same second.
struct ProcessKey {
  std::int32_t pid = 0;
  std::uint64_t start_time = 0;
  std::uint64_t start_ticks = 0;  // 0 when not known
  bool operator==(const ProcessKey&) const = default;
};

struct ProcessKeyHash {
  std::size_t operator()(const ProcessKey& k) const noexcept {
    return std::hash<std::uint64_t>{}((k.start_time ^ (k.start_ticks << 20)) *
                                          0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint32_t>(k.pid));
  }
};

struct ProcessIdentity {
  std::int32_t pid = 0;
  std::uint64_t start_time = 0;
  std::string name;
  std::string command;
  std::optional<std::string> path;
  std::optional<std::string> cwd;
  std::int32_t responsible_pid = 0;
  std::optional<std::string> cgroup;
  std::string comm;           // the kernel's name when the texts were read; exec changes it
  std::uint64_t args_at = 0;  // where its arguments lay then; exec moves them, whatever the name
};

struct ProcessCounters {
  std::uint64_t cpu_ns = 0;
  std::uint64_t disk_read_bytes = 0;
  std::uint64_t disk_written_bytes = 0;
  std::uint64_t energy_nj = 0;
  UptimeClock::time_point taken_at{};
};

struct ProcessSamplerState {
  Roots roots = Roots::system();
  std::unordered_map<ProcessKey, ProcessIdentity, ProcessKeyHash> identities;
  std::unordered_map<ProcessKey, ProcessCounters, ProcessKeyHash> counters;
  PsState ps;
  std::uint64_t calls = 0;
  std::uint64_t ps_period = 5;
  ProcessScanState scan;
  // The ps listing; tests put a fake here.
  std::function<std::optional<std::string>()> run_ps = &brevolin::run_ps;
};

// One pass over every process. Runs on the sampler thread only.
std::vector<RawProcess> read_processes(ProcessSamplerState& state);
// The same at a given time on the uptime clock (rates are measured against it).
std::vector<RawProcess> read_processes(ProcessSamplerState& state, UptimeClock::time_point now);

// What building a ProcessInfo needs beyond the row: the sample's socket table, the processes
// that adopt orphans, and our own uid.
struct ProcessInfoContext {
  TcpSnapshot* sockets = nullptr;          // none: no ports
  const OrphanParents* parents = nullptr;  // none: only pid 1 adopts
  std::uint32_t own_uid = 0;
  const PlatformFacts* facts = nullptr;  // none: only the account decides what is ours
  std::int32_t own_pid = 0;  // the program's own process, never offered to stop; 0: none
};

ProcessInfo make_process_info(const RawProcess& row, const ProcessInfoContext& context);

}  // namespace brevolin
