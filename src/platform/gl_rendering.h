// Whether a web view's GL would run on a graphics card or in Mesa's software rasteriser.
#pragma once

#include "platform/roots.h"

namespace brevolin {

// True when no DRM render node under roots.dev/dri is one this user may open, or when
// `always_software` (LIBGL_ALWAYS_SOFTWARE's value, null when unset) asks Mesa for software.
bool gl_renders_in_software(const Roots& roots, const char* always_software);

}  // namespace brevolin
