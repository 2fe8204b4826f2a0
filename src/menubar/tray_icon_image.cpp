#include "menubar/tray_icon_image.h"

#include <array>
#include <cmath>

namespace brevolin {
namespace {

struct Dot {
  double cx, cy, r;
};

// Drawn rather than decoded: the shape is nine circles, and drawing needs no image library.
constexpr std::array<Dot, 9> kDots = {{
    {8, 8, 4},
    {20, 8, 4},
    {32, 8, 4},
    {8, 20, 4},
    {20, 20, 4},
    {32, 20, 4},
    {8, 32, 4},
    {20, 32, 4},
    {34.5, 34.5, 5.5},
}};

}  // namespace

std::vector<std::uint8_t> main_tray_icon_image() {
  constexpr int kSub = 4;  // 4 × 4 samples a pixel for smooth edges
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(TRAY_ICON_SIZE * TRAY_ICON_SIZE * 4), 0);
  for (int y = 0; y < TRAY_ICON_SIZE; ++y) {
    for (int x = 0; x < TRAY_ICON_SIZE; ++x) {
      int covered = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
          for (const Dot& d : kDots) {
            if (std::hypot(px - d.cx, py - d.cy) <= d.r) {
              ++covered;
              break;
            }
          }
        }
      }
      rgba[static_cast<std::size_t>((y * TRAY_ICON_SIZE + x) * 4 + 3)] =
          static_cast<std::uint8_t>(covered * 255 / (kSub * kSub));
    }
  }
  return rgba;
}

}  // namespace brevolin
