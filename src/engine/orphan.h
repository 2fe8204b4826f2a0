// The one test of "left behind by its parent", shared by every caller. On Linux a process whose
// parent died is re-parented to pid 1 or to the nearest subreaper, which on a desktop is the
// user's `systemd --user`; both mean the same thing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/frame.h"
#include "model/raw_process.h"

namespace brevolin {

struct OrphanParents {
  std::vector<std::int32_t> pids;  // sorted; always holds 1
};

// Pid 1 and every service manager (`systemd --user`) among the rows.
OrphanParents find_orphan_parents(std::span<const RawProcess> rows);

bool is_orphaned(const RawProcess& row, const OrphanParents& parents);

// How many things were left behind: a process with what it started (a browser with its helpers,
// a wrapper shell with its server) is one, not one per process.
std::size_t left_behind_entries(const std::vector<ProcessInfo>& orphans);

// Whether a row of the left-behind list was started by another row of it.
bool started_by_another(const ProcessInfo& row, const std::vector<ProcessInfo>& orphans);

}  // namespace brevolin
