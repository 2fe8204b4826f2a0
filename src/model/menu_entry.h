// One entry of the app menu or the tray menu, as data: hosts turn the entries into their own
// widgets, so both hosts and the tests share one definition.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevolin {

enum class StandardItem {
  hide,
  hide_others,
  show_all,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  fullscreen,
  minimize,
  zoom,
  close_window,
};

struct MenuEntry {
  enum class Kind { custom, standard, separator, submenu } kind = Kind::custom;
  std::string id;                          // custom items
  std::string label;                       // custom items, submenus, labelled standard items
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Q"
  std::optional<StandardItem> standard;
  std::vector<MenuEntry> children;  // submenus
};

}  // namespace brevolin
