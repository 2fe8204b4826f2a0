// Who holds a listening port whose process cannot be read: the kernel's socket table still names
// the account that opened the socket, which says whether the OS or another account has the port.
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

PortOwner port_owner(std::uint32_t uid, const PlatformFacts& facts, const AccountNames& names);

// "{os}" or "another account, {name}": whom a port is in use by.
std::string in_use_by(const PortOwner& owner);

}  // namespace brevolin
