#include "commands/port_owner.h"

namespace brevolin {

namespace {
constexpr std::uint32_t kNobody = 65534;
}

PortOwner port_owner(std::uint32_t uid, const PlatformFacts& facts, const AccountNames& names) {
  if (uid < facts.first_human_uid || uid == kNobody) return {true, facts.os_name};
  std::optional<std::string> name = names ? names(uid) : std::nullopt;
  return {false, name ? *name : "uid " + std::to_string(uid)};
}

std::string in_use_by(const PortOwner& owner) {
  return owner.os ? owner.name : "another account, " + owner.name;
}

}  // namespace brevolin
