// The main status-bar icon: eight dots on a 3 × 3 grid and, in place of the ninth, a larger dot
// set lower and further right. Black on transparent, used as a template image.
#pragma once

#include <cstdint>
#include <vector>

namespace brevolin {

inline constexpr int TRAY_ICON_SIZE = 44;

// RGBA, rows top to bottom, 44 × 44.
std::vector<std::uint8_t> main_tray_icon_image();

}  // namespace brevolin
