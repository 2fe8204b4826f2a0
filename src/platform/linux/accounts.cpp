#include "platform/accounts.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace brevolin {

std::optional<std::string> account_name(std::uint32_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buf.data(), buf.size(), &found) != 0 ||
      !found || !found->pw_name || !*found->pw_name)
    return std::nullopt;
  return std::string(found->pw_name);
}

}  // namespace brevolin
