// Where the popover goes: centred below the status-bar icon clicked last, kept on the screen.
#pragma once

#include <optional>
#include <utility>

#include "program/shell.h"

namespace brevolin {

// x = icon x + icon width / 2 − window width / 2 (halves toward zero), y = icon y; then moved
// into the work area when one is known, so a panel at either edge never covers the window.
std::pair<int, int> popover_origin(const TrayIconRect& icon, int window_width, int window_height,
                                   const std::optional<TrayIconRect>& workarea);

}  // namespace brevolin
