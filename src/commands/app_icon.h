// The desktop's icon of an app, tool or folder as a PNG data URL, drawn once per path.
#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevolin {

// What drawing the icon of a path gave: the PNG, and whether it only stands in for an icon the
// path may have later (a path that does not exist yet, an entry without an icon).
struct DrawnIcon {
  std::optional<std::string> png;
  bool stand_in = false;
};

// Path text exactly as the page sent it → the data URL, or none when nothing could be drawn.
// The page may ask for any path, so the cache keeps the most recently used few hundred; a
// stand-in or a failure is kept only for a while, so an app installed later shows its icon.
struct IconCache {
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::optional<std::string> url;
    std::optional<Clock::time_point> expires;  // none: as long as it stays in use
    std::list<std::string>::iterator use;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Entry> icons;
  std::list<std::string> recent;  // most recently used first
  std::size_t capacity = 256;
  Clock::duration stand_in_life = std::chrono::minutes(2);
};
inline IconCache ICON_CACHE;

using IconDrawer = std::function<DrawnIcon(const std::string& path)>;

// The cached answer, or the drawn one. The cache is locked only to look up and to insert, never
// while drawing.
std::optional<std::string> app_icon(IconCache& cache, std::string_view path, const IconDrawer& draw,
                                    IconCache::Clock::time_point now = IconCache::Clock::now());

// The desktop's icon for a path at 64 × 64; the generic application icon for a path that has
// none of its own (or does not exist).
DrawnIcon draw_desktop_icon(const std::string& path);

// "data:image/png;base64,…"
std::string png_data_url(std::string_view png);

}  // namespace brevolin
