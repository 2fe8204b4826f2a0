/*
 * Turns an owner decision into a name for a sentence: the OS's own name for a system owner,
 * otherwise the account's login name.
 */
#include "commands/port_owner.h"

namespace brevolin {

PortOwner named_owner(Owner owner, std::uint32_t account, const PlatformFacts& facts,
                      const AccountNames& names) {
  if (owner == Owner::os) return {true, facts.os_name};
  std::optional<std::string> name = names ? names(account) : std::nullopt;
  // Without a lookup, or when the lookup finds no name, uid 501 reads as "uid 501".
  return {false, name ? *name : "uid " + std::to_string(account)};
}

PortOwner port_owner(std::uint32_t uid, std::uint32_t user_uid, const PlatformFacts& facts,
                     const AccountNames& names) {
  return named_owner(account_owner(uid, user_uid, facts), uid, facts, names);
}

std::string in_use_by(const PortOwner& owner) {
  return owner.os ? owner.name : "another account, " + owner.name;
}

}  // namespace brevolin
