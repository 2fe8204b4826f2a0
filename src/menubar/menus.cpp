/*
 * Builds the app menu and the tray menu as MenuEntry trees from four small constructors. The Go
 * submenu is derived from the GO_MENU table, with a separator placed before each index listed in
 * GO_MENU_SEPARATORS. dump_menu renders any tree as indented text, one entry per line, recursing
 * into submenus.
 */
#include "menubar/menus.h"

namespace brevolin {
namespace {

// The app menu's ids carry the "m:" prefix that on_menu_event requires before acting; the tray's
// ids ("open", "settings", "quit") do not.
MenuEntry custom(std::string id, std::string label,
                 std::optional<std::string> accel = std::nullopt) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::custom;
  e.id = std::move(id);
  e.label = std::move(label);
  e.accelerator = std::move(accel);
  return e;
}

// A standard item has no id. Its label defaults to empty, and the dump prints the label only when
// one is set.
MenuEntry standard(StandardItem item, std::string label = {}) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::standard;
  e.standard = item;
  e.label = std::move(label);
  return e;
}

MenuEntry separator() {
  MenuEntry e;
  e.kind = MenuEntry::Kind::separator;
  return e;
}

MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::submenu;
  e.label = std::move(label);
  e.children = std::move(children);
  return e;
}

// These names are used only by the dump; a value outside the enumerators prints as "?".
const char* standard_name(StandardItem s) {
  switch (s) {
    case StandardItem::hide: return "hide";
    case StandardItem::hide_others: return "hide-others";
    case StandardItem::show_all: return "show-all";
    case StandardItem::undo: return "undo";
    case StandardItem::redo: return "redo";
    case StandardItem::cut: return "cut";
    case StandardItem::copy: return "copy";
    case StandardItem::paste: return "paste";
    case StandardItem::select_all: return "select-all";
    case StandardItem::fullscreen: return "fullscreen";
    case StandardItem::minimize: return "minimize";
    case StandardItem::zoom: return "zoom";
    case StandardItem::close_window: return "close-window";
  }
  return "?";
}

// Each level indents two more spaces, so "[Edit]" is followed by "  <undo>", and a submenu's
// children are written straight after its own line.
void dump(const std::vector<MenuEntry>& menu, int depth, std::string& out) {
  for (const auto& e : menu) {
    out.append(static_cast<std::size_t>(depth * 2), ' ');
    switch (e.kind) {
      case MenuEntry::Kind::separator: out += "---"; break;
      case MenuEntry::Kind::submenu: out += "[" + e.label + "]"; break;
      case MenuEntry::Kind::standard:
        out += std::string("<") + standard_name(*e.standard) + ">";
        if (!e.label.empty()) out += " " + e.label;
        break;
      case MenuEntry::Kind::custom:
        out += e.id + " " + e.label;
        if (e.accelerator) out += " (" + *e.accelerator + ")";
        break;
    }
    out += "\n";
    if (e.kind == MenuEntry::Kind::submenu) dump(e.children, depth + 1, out);
  }
}

}  // namespace

// The first nine routes get Control plus a digit, from 1 to 9; the last four have no shortcut.
const std::array<GoMenuEntry, 13> GO_MENU = {{
    {"overview", "Pulse", "CmdOrCtrl+1"},
    {"cpu", "Processor", "CmdOrCtrl+2"},
    {"memory", "RAM", "CmdOrCtrl+3"},
    {"disk", "Storage", "CmdOrCtrl+4"},
    {"network", "Traffic", "CmdOrCtrl+5"},
    {"gpu", "Graphics", "CmdOrCtrl+6"},
    {"energy", "Power", "CmdOrCtrl+7"},
    {"thermals", "Thermals", "CmdOrCtrl+8"},
    {"audio", "Audio", "CmdOrCtrl+9"},
    {"accessories", "Accessories", std::nullopt},
    {"ai", "Agents", std::nullopt},
    {"projects", "Servers & Ports", std::nullopt},
    {"history", "Timeline", std::nullopt},
}};

// The separator indexes must be ascending, because only the next one is compared. With {1, 8, 10,
// 12}, separators fall before Processor, Audio, Agents and Timeline, giving 13 items and 4
// separators, 17 entries in all.
std::vector<MenuEntry> collect_go_menu_items() {
  std::vector<MenuEntry> out;
  std::size_t next_sep = 0;
  for (std::size_t i = 0; i < GO_MENU.size(); ++i) {
    if (next_sep < GO_MENU_SEPARATORS.size() && GO_MENU_SEPARATORS[next_sep] == i) {
      out.push_back(separator());
      ++next_sep;
    }
    const auto& row = GO_MENU[i];
    std::optional<std::string> accel;
    if (row.shortcut) accel = std::string(*row.shortcut);
    // The route "cpu" becomes the id "m:go:cpu". on_menu_event does not act on "go:cpu" itself, so
    // it passes it to the page.
    out.push_back(custom("m:go:" + std::string(row.route), std::string(row.label), accel));
  }
  return out;
}

// With offer_hide false, both the Hide item and the separator after it are left out.
std::vector<MenuEntry> build_app_menu(bool offer_hide) {
  std::vector<MenuEntry> own = {
      custom("m:about", "About Brevolin"), custom("m:whatsnew", "What's New in Brevolin"),
      separator(), custom("m:settings", "Preferences\u2026", "CmdOrCtrl+,"), separator()};
  if (offer_hide) {
    own.push_back(standard(StandardItem::hide, "Hide Brevolin"));
    own.push_back(separator());
  }
  own.push_back(custom("m:quit", "Quit Brevolin", "CmdOrCtrl+Q"));
  // The six submenus, in order: Brevolin, Edit, View, Go, Window and Help. "m:about" opens
  // settings, and "m:whatsnew" together with the View ids is sent on to the page.
  return {
      submenu("Brevolin", std::move(own)),
      submenu("Edit", {standard(StandardItem::undo), standard(StandardItem::redo), separator(),
                       standard(StandardItem::cut), standard(StandardItem::copy),
                       standard(StandardItem::paste), standard(StandardItem::select_all)}),
      submenu("View", {custom("m:zoom-in", "Bigger Text", "CmdOrCtrl+="),
                       custom("m:zoom-out", "Smaller Text", "CmdOrCtrl+-"),
                       custom("m:zoom-reset", "Automatic Text Size", "CmdOrCtrl+0"), separator(),
                       custom("m:sidebar", "Toggle Sidebar", "CmdOrCtrl+Ctrl+S"),
                       standard(StandardItem::fullscreen)}),
      submenu("Go", collect_go_menu_items()),
      submenu("Window", {standard(StandardItem::minimize), standard(StandardItem::zoom, "Zoom"),
                         separator(), standard(StandardItem::close_window)}),
      submenu("Help", {custom("m:support", "Email Support\u2026"),
                       custom("m:website", "Brevolin Website")}),
  };
}

std::vector<MenuEntry> build_tray_menu() {
  // The tray menu is flat: four entries with no submenu.
  return {custom("open", "Open Brevolin"), custom("settings", "Preferences\u2026", "CmdOrCtrl+,"),
          separator(), custom("quit", "Quit Brevolin", "CmdOrCtrl+Q")};
}

std::string dump_menu(const std::vector<MenuEntry>& menu) {
  std::string out;
  // An empty menu dumps as an empty string.
  dump(menu, 0, out);
  return out;
}

}  // namespace brevolin
