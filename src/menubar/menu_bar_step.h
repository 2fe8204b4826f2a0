// The sampler's per-tick menu-bar step: the readouts of the new frame, carried out through the
// shell's status-bar operations (hosts without a status bar find no item and ignore them).
#pragma once

#include "menubar/readouts.h"
#include "model/frame.h"
#include "store/config_rules.h"

namespace brevolin {

struct App;

StatusBarOps status_bar_ops(App& app);
void update_menu_bar(App& app, ReadoutState& state, const Frame& frame, const Config& config);

}  // namespace brevolin
