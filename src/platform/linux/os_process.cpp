#include <algorithm>
#include <charconv>

#include "platform/platform_facts.h"

namespace brevolin {
namespace {

// The uid of a user's service manager unit, "user@1000.service"; none for any other part.
std::optional<std::uint32_t> user_manager_uid(std::string_view unit) {
  if (!unit.starts_with("user@") || !unit.ends_with(".service")) return std::nullopt;
  const std::string_view digits = unit.substr(5, unit.size() - 5 - 8);
  std::uint32_t uid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return uid;
}

}  // namespace

Owner account_owner(std::uint32_t uid, std::uint32_t user_uid, const PlatformFacts& facts) {
  // Root is the OS's even for a program run as root; the user's own uid is theirs whatever its
  // number (an account made before UID_MIN was raised, a directory service's large uids).
  if (uid == 0 && facts.first_human_uid > 0) return Owner::os;
  if (uid == user_uid) return Owner::user;
  if (uid < facts.first_human_uid || uid == facts.nobody_uid) return Owner::os;
  // UID_MAX bounds only what useradd hands out: above it lies the system's reserve, and past
  // that the uids of people a directory service knows.
  if (uid > facts.last_human_uid && uid <= facts.last_system_uid) return Owner::os;
  return Owner::person;
}

std::uint32_t process_account(std::uint32_t effective_uid, std::optional<std::uint32_t> real_uid,
                              std::uint32_t user_uid) {
  const std::uint32_t real = real_uid.value_or(effective_uid);
  return real != user_uid ? real : effective_uid;
}

std::uint32_t process_account(const RawProcess& process, std::uint32_t user_uid) {
  return process_account(process.uid, process.real_uid, user_uid);
}

bool is_system_cgroup(std::string_view cgroup, std::uint32_t user_uid, const PlatformFacts& facts) {
  std::optional<std::uint32_t> manager;  // the uid of the service manager the path is below
  std::string_view innermost;            // the last unit below that manager
  std::size_t from = 0;
  while (from <= cgroup.size()) {
    const std::size_t slash = std::min(cgroup.find('/', from), cgroup.size());
    const std::string_view part = cgroup.substr(from, slash - from);
    from = slash + 1;
    if (part.empty()) continue;
    for (const std::string& s : facts.system_cgroups)
      if (part == s) return true;
    if (auto uid = user_manager_uid(part)) {
      manager = uid;
      innermost = {};
    } else if (manager && (part.ends_with(".service") || part.ends_with(".scope"))) {
      innermost = part;
    }
  }
  // A plain service of the session (pipewire, the session bus, portals); apps started as
  // services are "app-<launcher>-<id>@<random>.service" and stay the user's. Another person's
  // manager runs whatever they asked of it: its units are theirs.
  if (!manager || account_owner(*manager, user_uid, facts) == Owner::person) return false;
  if (!innermost.ends_with(".service")) return false;
  return !(innermost.starts_with("app-") && innermost.find('@') != std::string_view::npos);
}

Owner process_owner(const OwnerFacts& p, std::uint32_t user_uid, const PlatformFacts& facts) {
  const Owner account =
      account_owner(process_account(p.uid, p.real_uid, user_uid), user_uid, facts);
  if (account == Owner::os) return Owner::os;
  if (p.cgroup && is_system_cgroup(*p.cgroup, user_uid, facts)) return Owner::os;
  if (p.path && is_system_path(*p.path, facts)) return Owner::os;
  return account;
}

Owner process_owner(const RawProcess& p, std::uint32_t user_uid, const PlatformFacts& facts) {
  OwnerFacts f;
  f.uid = p.uid;
  f.real_uid = p.real_uid;
  if (p.cgroup) f.cgroup = *p.cgroup;
  if (p.path) f.path = *p.path;
  return process_owner(f, user_uid, facts);
}

}  // namespace brevolin
