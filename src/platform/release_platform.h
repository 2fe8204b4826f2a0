// The key of this machine's entry in a release manifest: "linux-" and the kernel's machine name.
#pragma once

#include <string>

namespace brevolin {

std::string release_platform_key();

}  // namespace brevolin
