#include "platform/gl_rendering.h"

#include <unistd.h>

#include <string_view>

#include "platform/dir_listing.h"

namespace brevolin {

bool gl_renders_in_software(const Roots& roots, const char* always_software) {
  // Mesa reads any value but "0" and "false" as yes.
  if (always_software && *always_software && std::string_view(always_software) != "0" &&
      std::string_view(always_software) != "false")
    return true;
  const std::string dri = join_path(roots.dev, "dri");
  const auto entries = list_dir(dri);
  if (!entries) return true;
  for (const DirEntry& e : *entries) {
    if (e.name.rfind("renderD", 0) != 0) continue;
    // Another seat's card, or one the user was not given, draws nothing for us.
    if (::access(join_path(dri, e.name).c_str(), R_OK | W_OK) == 0) return false;
  }
  return true;
}

}  // namespace brevolin
