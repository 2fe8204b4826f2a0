// The desktop's icon for a file-system path, from the freedesktop icon themes, drawn as PNG.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct IconSearch {
  std::vector<std::string> icon_dirs;    // folders holding themes, most important first
  std::vector<std::string> pixmap_dirs;  // unthemed icons
  std::vector<std::string> themes;       // theme names tried in order
  std::vector<std::string> app_dirs;     // folders of ".desktop" entries
};

// $XDG_DATA_HOME/icons (or ~/.local/share/icons), ~/.icons, each $XDG_DATA_DIRS/icons; the
// pixmaps folders; hicolor and Adwaita; the application folders.
IconSearch icon_search(const Roots& roots);

// The file of a named icon closest to `size` pixels (a scalable one counts as exact after a
// file of that very size), or none.
std::optional<std::string> find_theme_icon(const IconSearch& search, std::string_view name,
                                           int size);

// The icon file standing for a path: a ".desktop" entry's Icon; for a folder the folder icon;
// for an executable the Icon of the entry that runs it, else the generic program icon; a PNG or
// SVG inside an icon or pixmap folder is itself; for any other file its type's generic icon.
// Never the file at `path` itself when it lies anywhere else, whatever it holds.
std::optional<std::string> icon_file_for_path(const IconSearch& search, const std::string& path,
                                              int size);

// PNG or SVG bytes drawn into a size × size PNG (centred, aspect kept); none when they cannot be
// drawn or are larger than an icon has any reason to be.
std::optional<std::string> render_icon_png(std::string_view bytes, int size);

// Reads an icon file (regular files only, with a cap) and draws it.
std::optional<std::string> draw_icon_file(const std::string& path, int size);

}  // namespace brevolin
