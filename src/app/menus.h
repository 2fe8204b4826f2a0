// The structure of the app menu and the tray menu. Hosts turn these into their own widgets;
// keeping the structure as data lets both hosts and the tests share one definition.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

enum class StandardItem {
  hide, hide_others, show_all, undo, redo, cut, copy, paste, select_all, fullscreen, minimize,
  zoom, close_window,
};

struct MenuEntry {
  enum class Kind { custom, standard, separator, submenu } kind = Kind::custom;
  std::string id;                          // custom items
  std::string label;                       // custom items, submenus, labelled standard items
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Q"
  std::optional<StandardItem> standard;
  std::vector<MenuEntry> children;         // submenus
};

struct GoMenuEntry {
  std::string_view route;
  std::string_view label;
  std::optional<std::string_view> shortcut;
};

extern const std::array<GoMenuEntry, 13> GO_MENU;
inline constexpr std::array<std::size_t, 4> GO_MENU_SEPARATORS = {1, 8, 10, 12};

// Six submenus. Standard items that have no meaning on this desktop ("Hide Others",
// "Show All") are left out.
std::vector<MenuEntry> build_app_menu();
std::vector<MenuEntry> build_tray_menu();

std::vector<MenuEntry> collect_go_menu_items();

// Plain-text outline of a menu tree, one entry per line (tests compare it as a golden dump).
std::string dump_menu(const std::vector<MenuEntry>& menu);

}  // namespace brevolin
