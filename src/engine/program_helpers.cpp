#include "engine/program_helpers.h"

#include "engine/in_use.h"
#include "engine/orphan.h"

namespace brevolin {

std::unordered_map<std::int32_t, std::int32_t> helper_programs(std::span<const RawProcess> rows) {
  // Deeper than any browser nests its helpers; a loop in a torn table ends here too.
  constexpr int kMaxDepth = 16;
  // A helper whose program ended was adopted by init or the user's service manager: it goes with
  // nothing, never with its adopter.
  const OrphanParents adopters = find_orphan_parents(rows);
  std::unordered_map<std::int32_t, const RawProcess*> by_pid;
  by_pid.reserve(rows.size());
  for (const RawProcess& r : rows) by_pid[r.pid] = &r;
  std::unordered_map<std::int32_t, std::int32_t> out;
  for (const RawProcess& r : rows) {
    if (!is_program_helper(r.command)) continue;
    const RawProcess* at = &r;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      if (at->ppid <= 1 || is_orphaned(*at, adopters)) break;
      auto parent = by_pid.find(at->ppid);
      // Both uids, as whose a process is weighs them: a helper run for another account is not
      // its parent's program's.
      if (parent == by_pid.end() || parent->second->uid != r.uid ||
          parent->second->real_uid.value_or(parent->second->uid) != r.real_uid.value_or(r.uid))
        break;
      at = parent->second;
      if (!is_program_helper(at->command)) {
        out.emplace(r.pid, at->pid);
        break;
      }
    }
  }
  return out;
}

}  // namespace brevolin
