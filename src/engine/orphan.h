// The one test of "left behind by its parent", shared by every caller. On Linux a process whose
// parent died is re-parented to pid 1 or to the nearest subreaper, which on a desktop is the
// user's `systemd --user`; both mean the same thing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/raw_process.h"

namespace brevolin {

struct OrphanParents {
  std::vector<std::int32_t> pids;  // sorted; always holds 1
};

// Pid 1 and every service manager (`systemd --user`) among the rows.
OrphanParents find_orphan_parents(std::span<const RawProcess> rows);

bool is_orphaned(const RawProcess& row, const OrphanParents& parents);

}  // namespace brevolin
