/*
 * Builds a key from the kernel's machine name, such as "linux-x86_64".
 */
#include "platform/release_platform.h"

#include <sys/utsname.h>

namespace brevolin {

std::string release_platform_key() {
  utsname u{};
  if (uname(&u) != 0) return "linux-unknown";
  return std::string("linux-") + u.machine;
}

}  // namespace brevolin
