// What the grouping step's tests give it: process rows of the user (uid 501) and of others, a
// sample's sessions, leftovers and rates, and a run of the step over them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/grouping.h"

namespace brevolin::testing {

inline constexpr std::uint32_t kMe = 501;
inline constexpr std::int32_t kOwnPid = 999;
inline constexpr std::uint64_t kNow = 1'700'010'000;

inline RawProcess proc(std::int32_t pid, std::optional<std::string> path, std::uint64_t memory,
                       std::uint32_t uid = kMe, std::string command = "") {
  RawProcess p;
  p.pid = pid;
  p.ppid = 1;
  p.responsible_pid = pid;
  p.uid = uid;
  p.path = path;
  p.name = path ? path->substr(path->rfind('/') + 1) : "pid " + std::to_string(pid);
  p.command = command.empty() && path ? *path : command;
  p.memory_bytes = memory;
  p.start_time = 1'700'000'000 + static_cast<std::uint64_t>(pid);
  p.cpu_percent = 1.5f;
  return p;
}

// A process whose real uid is `real` (its effective one stays as given).
inline RawProcess real(RawProcess p, std::uint32_t real_uid) {
  p.real_uid = real_uid;
  return p;
}

// A row of the ps listing: the kernel told nothing more of it.
inline RawProcess approximate(RawProcess p) {
  p.approximate = true;
  p.direct = false;
  return p;
}

inline ProcessInfo row(const RawProcess& p, std::vector<PortUse> ports = {}) {
  ProcessInfo r;
  r.pid = static_cast<std::uint32_t>(p.pid);
  r.ppid = static_cast<std::uint32_t>(p.ppid);
  r.startTime = p.start_time;
  r.command = p.command;
  r.memoryBytes = p.memory_bytes;
  r.ports = std::move(ports);
  return r;
}

struct World {
  std::vector<RawProcess> processes;
  std::vector<Session> sessions;
  std::vector<ProcessInfo> orphans;
  NetRates rates;
  GroupingFacts facts = mac_grouping_facts();
  std::string home = "/Users/me";
  std::map<std::int32_t, std::vector<PortUse>> ports;

  Grouping run() const {
    auto ports_of = [this](const RawProcess& p) {
      auto it = ports.find(p.pid);
      return it == ports.end() ? std::vector<PortUse>{} : it->second;
    };
    return build_groups(
        {processes, sessions, orphans, rates, kMe, kOwnPid, kNow, facts, home, ports_of});
  }
};

inline std::map<std::string, Group> by_id(const Grouping& g) {
  std::map<std::string, Group> out;
  for (const Group& group : g.groups) out.emplace(group.id, group);
  return out;
}

inline Session session(std::string id, SessionTool tool, std::vector<ProcessInfo> rows) {
  Session s;
  s.id = std::move(id);
  s.tool = tool;
  s.name = "fix-bug";
  s.project = "shop";
  s.gitBranch = "main";
  s.projectPath = "/Users/me/shop";
  s.pid = rows.empty() ? std::nullopt : std::optional<std::uint32_t>(rows.front().pid);
  s.processes = std::move(rows);
  return s;
}

}  // namespace brevolin::testing
