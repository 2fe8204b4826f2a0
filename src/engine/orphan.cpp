/*
 * Decides whether a process was left behind by its parent, and counts the left-behind list by
 * roots rather than by rows.
 */
#include "engine/orphan.h"

#include <algorithm>

namespace brevolin {

OrphanParents find_orphan_parents(std::span<const RawProcess> rows) {
  OrphanParents p;
  // Pid 1 is always in the list, which is sorted and deduplicated so is_orphaned can binary-search
  // it.
  p.pids.push_back(1);
  for (const RawProcess& r : rows) {
    if (r.pid > 1 && r.name == "systemd" && r.command.find(" --user") != std::string::npos)
      p.pids.push_back(r.pid);
  }
  std::sort(p.pids.begin(), p.pids.end());
  p.pids.erase(std::unique(p.pids.begin(), p.pids.end()), p.pids.end());
  return p;
}

bool is_orphaned(const RawProcess& row, const OrphanParents& parents) {
  return row.ppid == 1 || std::binary_search(parents.pids.begin(), parents.pids.end(), row.ppid);
}

bool started_by_another(const ProcessInfo& row, const std::vector<ProcessInfo>& orphans) {
  return std::any_of(orphans.begin(), orphans.end(), [&](const ProcessInfo& other) {
    // A row whose ppid equals its own pid is not counted as started by itself.
    return other.pid == row.ppid && other.pid != row.pid;
  });
}

// Counts only the rows that no other row started. Example: shell 100 and server 101 with ppid 100
// give one entry.
std::size_t left_behind_entries(const std::vector<ProcessInfo>& orphans) {
  return static_cast<std::size_t>(
      std::count_if(orphans.begin(), orphans.end(),
                    [&](const ProcessInfo& row) { return !started_by_another(row, orphans); }));
}

}  // namespace brevolin
