/*
 * Caches drawn app icons as PNG data URLs in a lock-guarded map paired with a recency list, and
 * draws them from the desktop icon theme. app_icon looks the path up, draws on a miss outside the
 * lock, then inserts the result at the front and evicts from the back once past capacity.
 */
#include "commands/app_icon.h"

#include "platform/icons.h"
#include "util/base64.h"

namespace brevolin {

constexpr int kIconSize = 64;

std::string png_data_url(std::string_view png) {
  return "data:image/png;base64," + base64_encode(png);
}

std::optional<std::string> app_icon(IconCache& cache, std::string_view path, const IconDrawer& draw,
                                    IconCache::Clock::time_point now) {
  const std::string key(path);
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.icons.find(key); it != cache.icons.end()) {
      IconCache::Entry& e = it->second;
      if (!e.expires || now < *e.expires) {
        // A hit moves its key to the front; splice keeps the entry's stored list iterator valid.
        cache.recent.splice(cache.recent.begin(), cache.recent, e.use);
        return e.url;
      }
      cache.recent.erase(e.use);
      cache.icons.erase(it);
    }
  }
  const DrawnIcon drawn = draw(key);
  std::optional<std::string> url;
  if (drawn.png) url = png_data_url(*drawn.png);
  std::optional<IconCache::Clock::time_point> expires;
  if (drawn.stand_in || !url) expires = now + cache.stand_in_life;

  std::lock_guard lock(cache.mutex);
  // Another call may have inserted this key while the lock was released; its entry is dropped so
  // the map never holds a key twice in the recency list.
  if (auto it = cache.icons.find(key);
      it != cache.icons.end()) {  // drawn meanwhile by another call
    cache.recent.erase(it->second.use);
    cache.icons.erase(it);
  }
  cache.recent.push_front(key);
  cache.icons.emplace(key, IconCache::Entry{url, expires, cache.recent.begin()});
  // Eviction drops the least recently used keys from the back of the list.
  while (cache.icons.size() > cache.capacity) {
    cache.icons.erase(cache.recent.back());
    cache.recent.pop_back();
  }
  return url;
}

DrawnIcon draw_desktop_icon(const std::string& path) {
  // A path holding a NUL would name another file than the one the page meant.
  if (path.find('\0') != std::string::npos) return {};
  const IconSearch search = icon_search(Roots::system());
  if (const auto file = icon_file_for_path(search, path, kIconSize)) {
    if (auto png = draw_icon_file(*file, kIconSize)) return {std::move(png), false};
  }
  const auto generic = find_theme_icon(search, "application-x-executable", kIconSize);
  return {generic ? draw_icon_file(*generic, kIconSize) : std::nullopt, true};
}

}  // namespace brevolin
