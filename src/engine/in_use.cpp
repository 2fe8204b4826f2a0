#include "engine/in_use.h"

#include <algorithm>

namespace brevolin {

bool tree_in_use(std::span<const std::int32_t> pids, const InUseProbe& probe) {
  if (probe.own_pid > 0 && std::find(pids.begin(), pids.end(), probe.own_pid) != pids.end())
    return true;
  if (!probe.connected) return false;
  return std::any_of(pids.begin(), pids.end(),
                     [&](std::int32_t pid) { return probe.connected(pid); });
}

bool is_program_helper(std::string_view command) {
  return command.find("--type=") != std::string_view::npos;
}

}  // namespace brevolin
