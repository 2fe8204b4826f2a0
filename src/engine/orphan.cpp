#include "engine/orphan.h"

#include <algorithm>

namespace brevolin {

OrphanParents find_orphan_parents(std::span<const RawProcess> rows) {
  OrphanParents p;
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

}  // namespace brevolin
