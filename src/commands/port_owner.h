// Whose a port or a process is, named for a sentence: the OS's name, or the other account's login
// name. A port whose process cannot be read is still known by the account the kernel's socket
// table names for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform_facts.h"

namespace brevolin {

using AccountNames = std::function<std::optional<std::string>(std::uint32_t uid)>;

struct PortOwner {
  bool os = false;   // a system account's (root, daemons, nobody)
  std::string name;  // the OS's name, or the other account's login name
};

// By the one owner rule: `owner` is what it decided, `account` the uid it was decided for.
PortOwner named_owner(Owner owner, std::uint32_t account, const PlatformFacts& facts,
                      const AccountNames& names);

// A socket's: by its account alone.
PortOwner port_owner(std::uint32_t uid, std::uint32_t user_uid, const PlatformFacts& facts,
                     const AccountNames& names);

// "{os}" or "another account, {name}": whom a port is in use by.
std::string in_use_by(const PortOwner& owner);

}  // namespace brevolin
