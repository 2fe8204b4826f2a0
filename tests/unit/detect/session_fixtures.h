// Process rows and a context for the session readers' tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "detect/session_context.h"

namespace brevolin::testing {

inline RawProcess row(std::int32_t pid, std::int32_t ppid, std::string name, std::string command,
                      std::uint64_t start, std::uint64_t memory = 0, float cpu = 0) {
  RawProcess r;
  r.pid = pid;
  r.ppid = ppid;
  r.name = std::move(name);
  r.command = std::move(command);
  r.start_time = start;
  r.memory_bytes = memory;
  r.cpu_percent = cpu;
  r.responsible_pid = pid;
  return r;
}

// Rows become ProcessInfo with the listening ports given per pid.
// The program's user is uid 0 unless given: the rows' default owner.
inline SessionContext context(std::string home, std::vector<RawProcess> rows, std::uint64_t now_ms,
                              std::map<std::int32_t, std::vector<PortUse>> ports = {},
                              std::uint32_t own_uid = 0) {
  return make_session_context(std::move(home), std::move(rows), now_ms, own_uid,
                              [ports](const RawProcess& r) {
                                ProcessInfo p;
                                p.pid = static_cast<std::uint32_t>(r.pid);
                                p.ppid = static_cast<std::uint32_t>(r.ppid);
                                p.startTime = r.start_time;
                                p.name = r.name;
                                p.command = r.command;
                                p.memoryBytes = r.memory_bytes;
                                p.cpuPercent = r.cpu_percent;
                                if (auto it = ports.find(r.pid); it != ports.end())
                                  p.ports = it->second;
                                return p;
                              });
}

}  // namespace brevolin::testing
