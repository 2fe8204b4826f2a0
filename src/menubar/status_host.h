// What the program that runs the status bar (the owner of the item watcher) does with our
// items, and whether its panel is dark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

struct StatusHostTraits {
  bool draws_labels = true;  // shows an item's title beside its icon
  bool recolours_symbolic =
      false;                   // loads icons by name and paints -symbolic ones in its own colour
  bool xfce = false;           // keeps its light or dark mode in Xfce's panel settings
  bool lxqt = false;           // keeps its panel's colour in LXQt's panel.conf
  bool appends_items = false;  // puts a new item after the others, not before them
  bool scales_largest_picture = false;  // shows an item's largest pixmap scaled to its icon size
  // Shows the smallest pixmap at least its icon size, shrunk to that size.
  bool shrinks_next_larger_picture = false;
  // Reads menus with Qt's dbusmenu, which takes a shortcut's key as Qt names it ("," not
  // "comma") and shows none for a name it does not know.
  bool qt_shortcuts = false;
  // Draws no pixmaps: an item's picture shows only as an icon loaded by name (or from a file
  // named so).
  bool icons_by_name_only = false;
  // Keeps the left click for the item's menu and passes the middle click on to the item.
  bool middle_click_activates = false;
  // Shows an item's label in place of its picture whenever the item offers a label at all, an
  // empty one too: its items must offer none to be seen.
  bool label_hides_picture = false;
  // Orders its items by their Id, whenever they came.
  bool sorts_by_id = false;
  // Runs in MATE's panel, which keeps its colour in MATE's panel settings.
  bool mate = false;
  // Tells a left click's place as where the item stands inside the panel's applet, not on the
  // screen.
  bool activates_inside_applet = false;
  // Takes each new item in on a thread of its own, or by reads still out, and places it when
  // those are done, so an item announced right after another may be placed first; it (or the
  // applet that shows its items) reads an item's menu once it has placed it.
  bool places_items_concurrently = false;
  bool operator==(const StatusHostTraits&) const = default;
};

// From the owner's command line (its arguments joined by spaces). Hosts we do not know get no
// labels (the readings are drawn into pictures) and the pixmaps.
StatusHostTraits status_host_traits(std::string_view command_line);

// The panel's own setting first, then the desktop's colour scheme, then the GTK theme's name (with
// its variant).
bool panel_is_dark(std::optional<bool> panel_dark_mode, std::optional<bool> desktop_prefers_dark,
                   std::string_view gtk_theme_name);

// The GTK theme GTK programs wear, as "name" or "name:variant": GTK_THEME's (`forced`) when set,
// which outweighs the configured theme's name (`configured`), as it does in GTK itself.
std::string gtk_theme_in_use(const char* forced, const char* configured);

}  // namespace brevolin
