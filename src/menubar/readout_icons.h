// The separate readout icons of the status bar, rebuilt on the main thread whenever the readout
// layout changes.
#pragma once

#include <string>
#include <vector>

namespace brevolin {

struct App;

// Removes every "readout-<id>" icon, then (separate mode) creates one per listed id, last first.
// Icons get no image, title or tooltip here; the next tick fills them in.
void remove_stale_readout_icons(App& app, const std::vector<std::string>& ids, bool separate);

}  // namespace brevolin
