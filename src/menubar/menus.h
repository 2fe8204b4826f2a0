// The structure of the app menu and the tray menu. Hosts turn these into their own widgets;
// keeping the structure as data lets both hosts and the tests share one definition.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/menu_entry.h"

namespace brevolin {

struct GoMenuEntry {
  std::string_view route;
  std::string_view label;
  std::optional<std::string_view> shortcut;
};

extern const std::array<GoMenuEntry, 13> GO_MENU;
inline constexpr std::array<std::size_t, 4> GO_MENU_SEPARATORS = {1, 8, 10, 12};

// Six submenus. Standard items that have no meaning on this desktop ("Hide Others",
// "Show All") are left out. Hide is offered only while something can bring the window back.
std::vector<MenuEntry> build_app_menu(bool offer_hide = true);
std::vector<MenuEntry> build_tray_menu();

std::vector<MenuEntry> collect_go_menu_items();

// Plain-text outline of a menu tree, one entry per line (tests compare it as a golden dump).
std::string dump_menu(const std::vector<MenuEntry>& menu);

}  // namespace brevolin
