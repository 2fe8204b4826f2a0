// The desktop's light or dark preference, in the terms the sampler's theme step reads.
#pragma once

#include <optional>
#include <string>

namespace brevolin {

// "Dark" when the desktop prefers dark; none when it prefers light, has no preference, or
// nothing can be asked.
std::optional<std::string> read_system_interface_style();

}  // namespace brevolin
