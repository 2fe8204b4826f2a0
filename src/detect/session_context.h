// What every agent-session reader is given, and what it gives back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "model/raw_process.h"
#include "platform/platform_facts.h"

namespace brevolin {

struct SessionContext {
  std::string home;                   // HOME, "/" when unset
  std::vector<RawProcess> processes;  // the sample's process table
  // Parent pid → indices into `processes` of its children, in table order.
  std::unordered_map<std::int32_t, std::vector<std::size_t>> children;
  std::vector<std::string> lower_commands;  // each row's command, lower-cased once per sample
  std::uint64_t now_ms = 0;
  // The program's user: only their processes are their sessions, servers they started or left
  // behind; whose a process is follows the one owner rule of `facts` (none: its account alone).
  std::uint32_t own_uid = 0;
  const PlatformFacts* facts = nullptr;
  // Turns a row into the record frames show (ownership, cut command, kind, ports); the sample
  // supplies the one that shares its socket snapshot.
  std::function<ProcessInfo(const RawProcess&)> process_info;
};

// Whether a process is the user's by the one owner rule: another account's agent, root's wrapper
// of it or the OS's daemon is never the user's session nor part of one.
bool users_process(const SessionContext& ctx, const RawProcess& row);

// Builds `children` from the table.
SessionContext make_session_context(std::string home, std::vector<RawProcess> processes,
                                    std::uint64_t now_ms, std::uint32_t own_uid,
                                    std::function<ProcessInfo(const RawProcess&)> process_info);

struct SessionScan {
  std::vector<Session> sessions;
  std::vector<std::string> warnings;
  std::vector<std::uint32_t> claimed_pids;  // every process row of its sessions, in session order
};

// The descendants of root (not root itself), each process's children together, down to 25
// levels below the root; a visited set keeps a cycle in the table from looping.
std::vector<RawProcess> collect_descendant_processes(std::int32_t root, const SessionContext& ctx);

// A session's rows: the process itself followed by its descendants that are the user's.
std::vector<RawProcess> session_rows(const RawProcess& root, const SessionContext& ctx);

// Fills pid, processes, memory and CPU of a session from its rows and claims their pids.
void fill_session_processes(Session& session, const std::vector<RawProcess>& rows,
                            const SessionContext& ctx, std::vector<std::uint32_t>& claimed);

}  // namespace brevolin
