#include "sampler/process_table.h"

#include <chrono>
#include <optional>
#include <unordered_set>

#include "engine/classify.h"
#include "engine/ports.h"
#include "util/text.h"

namespace brevolin {
namespace {

// New minus old, 0 when the counter went backwards (a reset, or another process's counter).
std::uint64_t grown(std::uint64_t now, std::uint64_t before) {
  return now > before ? now - before : 0;
}

ProcessIdentity approximate_identity(const Roots& roots, std::int32_t pid, std::uint64_t start) {
  ProcessIdentity id;
  id.pid = pid;
  id.start_time = start;
  id.path = process_path(roots, pid);
  if (id.path) {
    const auto slash = id.path->rfind('/');
    id.name = slash == std::string::npos ? *id.path : id.path->substr(slash + 1);
    id.command = *id.path;
  } else {
    id.name = "pid " + std::to_string(pid);
  }
  id.responsible_pid = pid;
  return id;
}

std::uint64_t wall_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0
                           : static_cast<std::uint64_t>(
                                 std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// The fields every row has, direct or approximate; rates stay 0 until the caller sets them.
void fill_row(RawProcess& row, const ProcessIdentity& id, std::uint64_t start_time,
              std::uint64_t start_ticks, std::uint64_t memory_bytes, std::int32_t ppid,
              std::uint32_t uid, bool approximate) {
  row.name = id.name;
  row.command = id.command;
  row.path = id.path;
  row.cwd = id.cwd;
  row.cgroup = id.cgroup;
  row.start_time = start_time;
  row.start_ticks = start_ticks;
  row.memory_bytes = memory_bytes;
  row.pid = id.pid;
  row.ppid = ppid;
  row.uid = uid;
  row.responsible_pid = id.responsible_pid;
  row.approximate = approximate;
  row.direct = !approximate;
}

}  // namespace

std::vector<RawProcess> read_processes(ProcessSamplerState& state) {
  return read_processes(state, UptimeClock::now());
}

std::vector<RawProcess> read_processes(ProcessSamplerState& state, UptimeClock::time_point now) {
  const bool ps_call = state.ps_period == 0 || state.calls % state.ps_period == 0;
  state.calls += 1;

  std::vector<RawProcess> rows;
  std::unordered_set<ProcessKey, ProcessKeyHash> seen;
  std::vector<std::size_t> refused;  // rows waiting for their approximate figures

  scan_processes(
      state.roots, state.scan, [&](const ProcessReading& r, bool is_refused, ProcessHandle handle) {
        if (is_refused) {
          RawProcess placeholder;
          placeholder.pid = r.pid;
          placeholder.start_time = r.start_time;  // 0 when unknown
          placeholder.start_ticks = r.start_ticks;
          refused.push_back(rows.size());
          rows.push_back(std::move(placeholder));
          return;
        }
        const ProcessKey key{r.pid, r.start_time, r.start_ticks};
        auto id = state.identities.find(key);
        std::optional<ProcessIdentity> partial;
        // exec keeps the pid and the start time but not the program: a new kernel name, or its
        // arguments in a new place (a wrapper script that runs a program of its own name), means
        // new texts. A command line still empty on a live process was read in the middle of an
        // exec.
        if (id == state.identities.end() || id->second.comm != r.comm ||
            id->second.args_at != r.args_at || (id->second.command.empty() && r.memory_bytes > 0)) {
          const ProcessTexts t = read_process_texts(handle, r);
          // Ended while it was read: a row of its kernel name alone would be nobody's.
          if (t.ended) return;
          ProcessIdentity fresh{r.pid, r.start_time, t.name,   t.command, t.path,
                                t.cwd, r.pid,        t.cgroup, r.comm,    r.args_at};
          // Read in part (no descriptor left just now): shown as read, read whole next time.
          if (t.partial)
            partial = std::move(fresh);
          else
            id = state.identities.insert_or_assign(key, std::move(fresh)).first;
        }
        seen.insert(key);

        RawProcess row;
        fill_row(row, partial ? *partial : id->second, r.start_time, r.start_ticks, r.memory_bytes,
                 r.ppid, r.uid, false);
        row.real_uid = r.real_uid;
        row.session = r.session;
        row.io_measured = r.has_io;

        ProcessCounters current{r.cpu_ns, r.read_bytes, r.write_bytes, 0, now};
        if (const auto prev = state.counters.find(key); prev != state.counters.end()) {
          const ProcessCounters& p = prev->second;
          const double dt =
              std::max(std::chrono::duration<double>(now - p.taken_at).count(), 0.001);
          row.cpu_percent = static_cast<float>(grown(r.cpu_ns, p.cpu_ns) / 1e9 / dt * 100);
          if (r.has_io) {
            row.disk_read_bps = grown(r.read_bytes, p.disk_read_bytes) / dt;
            row.disk_write_bps = grown(r.write_bytes, p.disk_written_bytes) / dt;
          } else {
            // No io counters this time: keep the last ones so the next readable pass measures from
            // them instead of from zero.
            current.disk_read_bytes = p.disk_read_bytes;
            current.disk_written_bytes = p.disk_written_bytes;
          }
        }
        state.counters[key] = current;
        rows.push_back(std::move(row));
      });

  // The ps listing only serves processes the kernel refused to describe, so it runs on its
  // schedule only when there are such processes.
  if (ps_call && !refused.empty()) {
    if (const auto output = state.run_ps ? state.run_ps() : std::nullopt)
      apply_ps_output(state.ps, *output, now, wall_seconds());
  }
  // A ps row may be several calls old, and its pid may name another process by now. It describes
  // a refused process only while that pid stayed refused in every call since ps saw it, and only
  // when the start times agree wherever the kernel still told us one (ps counts from its own
  // clock reading, so a second either way is the same start).
  std::unordered_set<std::int32_t> refused_now;
  for (const std::size_t at : refused) refused_now.insert(rows[at].pid);
  std::erase_if(state.ps.ps_rows, [&](const auto& e) { return !refused_now.contains(e.first); });
  std::vector<bool> drop(rows.size(), false);
  for (const std::size_t at : refused) {
    RawProcess& row = rows[at];
    const auto ps = state.ps.ps_rows.find(row.pid);
    const bool other_start =
        ps != state.ps.ps_rows.end() && row.start_time != 0 &&
        (ps->second.start_time + 1 < row.start_time || row.start_time + 1 < ps->second.start_time);
    if (ps == state.ps.ps_rows.end() || other_start) {
      drop[at] = true;
      continue;
    }
    const PsRow& p = ps->second;
    // The ticks of the kernel's stat, when it still told them, keep a reused pid apart here too.
    const ProcessKey key{p.pid, p.start_time, row.start_ticks};
    seen.insert(key);
    auto id = state.identities.find(key);
    if (id == state.identities.end())
      id = state.identities.emplace(key, approximate_identity(state.roots, p.pid, p.start_time))
               .first;
    fill_row(row, id->second, p.start_time, row.start_ticks, p.memory_bytes, p.ppid, p.uid, true);
    row.cpu_percent = p.cpu_percent;
    row.io_measured = false;  // ps lists no I/O
  }
  if (!refused.empty()) {
    std::size_t i = 0;
    std::erase_if(rows, [&](const RawProcess&) { return drop[i++]; });
  }

  std::erase_if(state.identities, [&](const auto& e) { return !seen.contains(e.first); });
  std::erase_if(state.counters, [&](const auto& e) { return !seen.contains(e.first); });
  return rows;
}

ProcessInfo make_process_info(const RawProcess& row, const ProcessInfoContext& context) {
  ProcessInfo info;
  info.pid = static_cast<std::uint32_t>(row.pid);
  info.ppid = static_cast<std::uint32_t>(row.ppid);
  info.startTime = row.start_time;
  info.name = row.name;
  info.command = std::string(cut_chars(row.command, 160));
  info.memoryBytes = row.memory_bytes;
  info.cpuPercent = row.cpu_percent;
  info.kind = classify_process(row);
  static const OrphanParents kOnlyInit{{1}};
  info.orphaned = is_orphaned(row, context.parents ? *context.parents : kOnlyInit);
  if (context.sockets) info.ports = process_tcp_ports(*context.sockets, row.pid);
  // Only the user's are theirs to stop, by the one owner rule (never the OS's, whoever runs them,
  // nor another account's), and never the program itself.
  static const PlatformFacts kNoFacts = no_platform_facts();
  info.ours =
      row.direct && row.pid != context.own_pid &&
      process_owner(row, context.own_uid, context.facts ? *context.facts : kNoFacts) == Owner::user;
  info.approximate = row.approximate;
  return info;
}

}  // namespace brevolin
