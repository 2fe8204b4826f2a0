// The names of the machine's accounts, for saying whose a process or a socket is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brevolin {

// The login name of a uid; none when the account database does not know it.
std::optional<std::string> account_name(std::uint32_t uid);

}  // namespace brevolin
