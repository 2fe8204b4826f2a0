#include "platform/platform_facts.h"

#include <algorithm>

namespace brevolin {
namespace {

bool is_user_manager(std::string_view unit) {
  // "user@1000.service": the user's own service manager.
  if (!unit.starts_with("user@") || !unit.ends_with(".service")) return false;
  const std::string_view uid = unit.substr(5, unit.size() - 5 - 8);
  return !uid.empty() && uid.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool is_system_cgroup(std::string_view cgroup, const PlatformFacts& facts) {
  bool below_user_manager = false;
  std::string_view innermost;  // the last unit below the user's manager
  std::size_t from = 0;
  while (from <= cgroup.size()) {
    const std::size_t slash = std::min(cgroup.find('/', from), cgroup.size());
    const std::string_view part = cgroup.substr(from, slash - from);
    from = slash + 1;
    if (part.empty()) continue;
    for (const std::string& s : facts.system_cgroups)
      if (part == s) return true;
    if (is_user_manager(part)) {
      below_user_manager = true;
      innermost = {};
    } else if (below_user_manager && (part.ends_with(".service") || part.ends_with(".scope"))) {
      innermost = part;
    }
  }
  // A plain service of the session (pipewire, the session bus, portals); apps started as
  // services are "app-<launcher>-<id>@<random>.service" and stay the user's.
  if (!innermost.ends_with(".service")) return false;
  return !(innermost.starts_with("app-") && innermost.find('@') != std::string_view::npos);
}

bool is_os_process(std::uint32_t uid, const std::optional<std::string>& cgroup,
                   const std::optional<std::string>& path, const PlatformFacts& facts) {
  if (uid < facts.first_human_uid) return true;
  if (cgroup && is_system_cgroup(*cgroup, facts)) return true;
  return path && is_system_path(*path, facts);
}

}  // namespace brevolin
