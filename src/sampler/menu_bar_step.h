// The sampler's per-tick menu-bar step: hands the readouts of the new frame to the shell's
// status-bar item (hosts without one ignore it).
#pragma once

#include "sampler/frame.h"
#include "store/config.h"

namespace brevolin {

class Shell;

void update_menu_bar(Shell& shell, const Frame& frame, const Config& config);

}  // namespace brevolin
