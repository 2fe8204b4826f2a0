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
// (MATE's and Xfce's indicator plugins). Symbolic icons are repainted by those and by Plasma,
// whose watcher lives in its daemon; Xfce's tray (unless told to in its settings) and the other
// GTK bars load them as plain pictures.
constexpr std::array<KnownHost, 15> kHosts = {{
    {"xfce4-panel", {false, false, true, false}},
    {"lxqt-panel", {false, false, false, true, true}},
    {"plasmashell", {false, true, false}},
    {"kded5", {false, true, false}},
    {"kded6", {false, true, false}},
    {"gnome-shell", {true, true, false}},
    {"indicator-application-service", {true, true, false}},
    {"ayatana-indicator-application-service", {true, true, false}},
    {"mate-panel", {false, false, false}},
    {"budgie-panel", {false, false, false}},
    {"budgie-daemon", {false, false, false}},
    {"cinnamon", {false, false, false}},
    {"xapp-sn-watcher", {false, false, false}},
    {"waybar", {false, false, false}},
    {"snixembed", {false, false, false}},
}};

std::string_view base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of "@Variant(...)" as Qt escapes them: "\0", "\xNN", or the character itself.
std::string unescape_variant(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 >= v.size()) {
      out.push_back(v[i]);
    } else if (v[i + 1] == 'x') {
      int value = 0;
      std::size_t j = i + 2;
      for (; j < v.size() && j < i + 4 && hex(v[j]) >= 0; ++j) value = value * 16 + hex(v[j]);
      out.push_back(static_cast<char>(value));
      i = j - 1;
    } else {
      out.push_back(v[i + 1] == '0' ? '\0' : v[i + 1]);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<bool> lxqt_panel_dark(std::string_view panel_conf) {
  constexpr std::string_view kKey = "background-color=";
  std::size_t at = 0;
  while ((at = panel_conf.find(kKey, at)) != std::string_view::npos) {
    if (at != 0 && panel_conf[at - 1] != '\n') {
      at += kKey.size();
      continue;
    }
    std::string_view value = panel_conf.substr(at + kKey.size());
    value = value.substr(0, value.find('\n'));
    int r = -1, g = -1, b = -1;
    auto pair = [&](std::size_t i) {
      int hi = hex(value[i]), lo = hex(value[i + 1]);
      return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    };
    if (value.size() == 7 && value[0] == '#') {
      r = pair(1);
      g = pair(3);
      b = pair(5);
    } else if (value.starts_with("@Variant(") && value.ends_with(")")) {
      // Type id (4 bytes, 67 for a colour), spec (1 byte, 1 for RGB), then alpha, red, green
      // and blue as 16-bit values, high byte first.
      std::string bytes = unescape_variant(value.substr(9, value.size() - 10));
      if (bytes.size() >= 13 && bytes[3] == 67 && bytes[4] == 1) {
        r = static_cast<unsigned char>(bytes[7]);
        g = static_cast<unsigned char>(bytes[9]);
        b = static_cast<unsigned char>(bytes[11]);
      }
    }
    if (r >= 0 && g >= 0 && b >= 0) return (r * 299 + g * 587 + b * 114) / 1000 < 128;
    at += kKey.size();
  }
  return std::nullopt;
}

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
