/*
 * Resolves XDG data and config directories from the environment. dirs_from picks the user's home
 * directory and splits the colon-separated system list. all() returns the home directory first,
 * then the system directories in list order.
 */
#include "platform/xdg_dirs.h"

#include <cstdlib>
#include <string_view>

namespace brevolin {
namespace {

XdgDirs dirs_from(const char* home_var, const std::string& home_default, const char* list_var,
                  std::string_view list_default) {
  XdgDirs out;
  const char* home = std::getenv(home_var);
  // Only an absolute value is taken. A relative or empty one falls back, so XDG_DATA_HOME=foo
  // gives roots.home plus /.local/share.
  if (home && *home == '/')
    out.home = home;
  else
    out.home = home_default;
  const char* value = std::getenv(list_var);
  // An unset or empty list variable uses the default. Empty or relative entries are dropped, so
  // "/a::b:/c" yields /a and /c.
  std::string_view list = value && *value ? std::string_view(value) : list_default;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') out.system.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace

std::vector<std::string> XdgDirs::all() const {
  std::vector<std::string> out;
  if (!home.empty()) out.push_back(home);
  out.insert(out.end(), system.begin(), system.end());
  return out;
}

XdgDirs xdg_data_dirs(const Roots& roots) {
  return dirs_from("XDG_DATA_HOME", roots.home.empty() ? "" : roots.home + "/.local/share",
                   "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

XdgDirs xdg_config_dirs(const Roots& roots) {
  const std::string etc_xdg = roots.etc + "/xdg";
  return dirs_from("XDG_CONFIG_HOME", roots.home.empty() ? "" : roots.home + "/.config",
                   "XDG_CONFIG_DIRS", etc_xdg);
}

}  // namespace brevolin
