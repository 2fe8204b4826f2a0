#include "commands/app_icon.h"

#include "platform/icons.h"
#include "util/base64.h"

namespace brevolin {

constexpr int kIconSize = 64;

std::string png_data_url(std::string_view png) { return "data:image/png;base64," + base64_encode(png); }

std::optional<std::string> app_icon(IconCache& cache, std::string_view path, const IconDrawer& draw) {
  const std::string key(path);
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.icons.find(key); it != cache.icons.end()) return it->second;
  }
  std::optional<std::string> result;
  if (auto png = draw(key)) result = png_data_url(*png);
  std::lock_guard lock(cache.mutex);
  cache.icons.insert_or_assign(key, result);
  return result;
}

std::optional<std::string> draw_desktop_icon(const std::string& path) {
  // A path holding a NUL would name another file than the one the page meant.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const IconSearch search = icon_search(Roots::system());
  const auto file = icon_file_for_path(search, path, kIconSize);
  if (!file) return std::nullopt;
  return draw_icon_file(*file, kIconSize);
}

}  // namespace brevolin
