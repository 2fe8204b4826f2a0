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
// (MATE's and Xfce's indicator plugins). The indicator services put items in the order they
// register, draw icons only by name (a file's path counts) and keep the left click for the menu.
// Symbolic icons are repainted by those and by Plasma, whose watcher lives in its daemon; Xfce's
// tray (unless told to in its settings) and the other GTK bars load them as plain pictures.
constexpr StatusHostTraits kIndicatorService = {.draws_labels = true,
                                                .recolours_symbolic = true,
                                                .appends_items = true,
                                                .icons_by_name_only = true,
                                                .middle_click_activates = true};

constexpr std::array<KnownHost, 16> kHosts = {{
    {"xfce4-panel", {false, false, true, false, false, true}},
    {"lxqt-panel", {false, false, false, true, true, false, false, true}},
    {"plasmashell", {false, true, false, false, false, false, false, true}},
    {"kded5", {false, true, false, false, false, false, false, true}},
    {"kded6", {false, true, false, false, false, false, false, true}},
    {"gnome-shell", {true, true, false}},
    {"indicator-application-service", kIndicatorService},
    {"ayatana-indicator-application-service", kIndicatorService},
    {"mate-panel", {false, false, false}},
    {"budgie-panel", {false, false, false}},
    {"budgie-daemon", {false, false, false}},
    {"cinnamon", {false, false, false}},
    {"xapp-sn-watcher", {false, false, false}},
    {"waybar", {false, false, false}},
    {"snixembed", {false, false, false}},
    {"gtk-sni-tray-standalone", {false, false, false, false, true, false, true}},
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
  return {false, false, false, false};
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

}  // namespace brevolin
