#include "menubar/tray_position.h"

#include <algorithm>

namespace brevolin {

std::pair<int, int> popover_origin(const TrayIconRect& icon, int window_width, int window_height,
                                   const std::optional<TrayIconRect>& workarea) {
  int x = icon.x + icon.width / 2 - window_width / 2;
  int y = icon.y;
  if (workarea && workarea->width > 0 && workarea->height > 0) {
    // A window larger than the work area keeps its top-left corner inside it.
    x = std::max(workarea->x, std::min(x, workarea->x + workarea->width - window_width));
    y = std::max(workarea->y, std::min(y, workarea->y + workarea->height - window_height));
  }
  return {x, y};
}

}  // namespace brevolin
