#include "menubar/status_host.h"

#include <array>
#include <cctype>
#include <string>

namespace brevolin {
namespace {

struct KnownHost {
  std::string_view program;
  StatusHostTraits traits;
};

// The label is drawn by GNOME's AppIndicator extension and by the Ayatana indicator service
// (MATE's and Xfce's indicator plugins). The indicator services put items in the order they have
// read them (each once its properties come back, so one registered right after another may come
// first; the applet then reads its menu), draw icons only by name (a file's path counts) and keep
// the left click for the menu.
// Symbolic icons are repainted by those and by Plasma, whose watcher lives in its daemon; Xfce's
// tray (unless told to in its settings) and the other GTK bars load them as plain pictures.
constexpr StatusHostTraits kIndicatorService = {.draws_labels = true,
                                                .recolours_symbolic = true,
                                                .appends_items = true,
                                                .icons_by_name_only = true,
                                                .middle_click_activates = true,
                                                .places_items_concurrently = true};

// MATE's notification area shows either an item's label or its picture, so its items offer
// no label and carry the readings in their pictures, as do the hosts that draw no text. It
// activates an item with the item's corner inside the applet (Xfce, LXQt and Plasma pass the
// screen's coordinates).
constexpr StatusHostTraits kMateNotificationArea = {.draws_labels = false,
                                                    .label_hides_picture = true,
                                                    .sorts_by_id = true,
                                                    .mate = true,
                                                    .activates_inside_applet = true};

constexpr std::array<KnownHost, 17> kHosts = {{
    {"xfce4-panel", {.draws_labels = false, .xfce = true, .scales_largest_picture = true}},
    {"lxqt-panel",
     {.draws_labels = false, .lxqt = true, .appends_items = true, .qt_shortcuts = true}},
    {"plasmashell", {.draws_labels = false, .recolours_symbolic = true, .qt_shortcuts = true}},
    {"kded5", {.draws_labels = false, .recolours_symbolic = true, .qt_shortcuts = true}},
    {"kded6", {.draws_labels = false, .recolours_symbolic = true, .qt_shortcuts = true}},
    {"gnome-shell", {.draws_labels = true, .recolours_symbolic = true}},
    {"indicator-application-service", kIndicatorService},
    {"ayatana-indicator-application-service", kIndicatorService},
    {"notification-area-applet", kMateNotificationArea},
    {"mate-panel", {.draws_labels = false}},
    {"budgie-panel", {.draws_labels = false}},
    {"budgie-daemon", {.draws_labels = false}},
    {"cinnamon", {.draws_labels = false}},
    {"xapp-sn-watcher", {.draws_labels = false}},
    {"waybar", {.draws_labels = false}},
    {"snixembed", {.draws_labels = false}},
    {"gtk-sni-tray-standalone",
     {.draws_labels = false,
      .appends_items = true,
      .shrinks_next_larger_picture = true,
      .places_items_concurrently = true}},
}};

std::string_view base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

StatusHostTraits status_host_traits(std::string_view command_line) {
  std::string_view program = command_line.substr(0, command_line.find(' '));
  // Xfce runs its tray plugin in a wrapper process of its own.
  if (command_line.find("/xfce4/panel/") != std::string_view::npos) program = "xfce4-panel";
  for (const KnownHost& host : kHosts)
    if (base_name(program) == host.program) return host.traits;
  return {.draws_labels = false};
}

bool panel_is_dark(std::optional<bool> panel_dark_mode, std::optional<bool> desktop_prefers_dark,
                   std::string_view gtk_theme_name) {
  if (panel_dark_mode) return *panel_dark_mode;
  if (desktop_prefers_dark && *desktop_prefers_dark) return true;
  std::string lower;
  for (char c : gtk_theme_name)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower.find("dark") != std::string::npos;
}

std::string gtk_theme_in_use(const char* forced, const char* configured) {
  if (forced && *forced) return forced;
  return configured ? configured : "";
}

}  // namespace brevolin
