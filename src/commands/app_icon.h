// The desktop's icon of an app, tool or folder as a PNG data URL, drawn once per path.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevolin {

// Path text exactly as the page sent it → the data URL, or none when no icon could be drawn.
// Grows by one entry per distinct path for the life of the process.
struct IconCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<std::string>> icons;
};
inline IconCache ICON_CACHE;

// PNG bytes of the icon for a path; none when there is none.
using IconDrawer = std::function<std::optional<std::string>(const std::string& path)>;

// The cached answer, or the drawn one (kept, null included). The cache is locked only to look
// up and to insert, never while drawing.
std::optional<std::string> app_icon(IconCache& cache, std::string_view path, const IconDrawer& draw);

// The desktop's icon for a path at 64 × 64.
std::optional<std::string> draw_desktop_icon(const std::string& path);

// "data:image/png;base64,…"
std::string png_data_url(std::string_view png);

}  // namespace brevolin
