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

bool has_argument(std::string_view command, std::string_view prefix) {
  // The arguments are joined by single spaces; a zygote's helpers rewrite theirs into one text
  // that reads the same.
  for (std::size_t at = command.find(prefix); at != std::string_view::npos;
       at = command.find(prefix, at + 1))
    if (at == 0 || command[at - 1] == ' ') return true;
  return false;
}

bool is_program_helper(std::string_view command) { return has_argument(command, "--type="); }

}  // namespace brevolin
