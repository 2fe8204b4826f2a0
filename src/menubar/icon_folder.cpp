/*
 * Finds the folder holding our hicolor icons by testing for the status icon's SVG. It tries the
 * installed share/icons first, and only when current_app_bundle() reports one, then the source
 * tree's assets/icons. The app icon PNG is then looked up in whichever folder matched.
 */
#include "menubar/icon_folder.h"

#include <filesystem>

#include "platform/autostart_entry.h"
#include "util/build_settings.h"

namespace brevolin {
namespace {

bool has_status_icon(const std::filesystem::path& folder) {
  // The error_code overload makes a missing or unreadable path count as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(
      folder / "hicolor/symbolic/apps" / (std::string(kStatusIconName) + ".svg"), ec);
}

}  // namespace

std::string own_icon_folder() {
  std::filesystem::path installed =
      std::filesystem::path(build_settings().install_prefix) / "share/icons";
  if (current_app_bundle() && has_status_icon(installed)) return installed.string();
  std::filesystem::path source = std::filesystem::path(BREVOLIN_SOURCE_DIR) / "assets/icons";
  if (has_status_icon(source)) return source.string();
  return {};
}

std::string app_icon_file() {
  std::string folder = own_icon_folder();
  // With no icon folder there is no place to look for the PNG.
  if (folder.empty()) return {};
  std::filesystem::path file =
      std::filesystem::path(folder) / "hicolor/128x128/apps" / (std::string(kAppIconName) + ".png");
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec) ? file.string() : std::string();
}

}  // namespace brevolin
