/*
 * Works out the colour that shows behind the status-notifier icons of an LXQt panel.
 * lxqt_panel_colour reads panel.conf and lxqt.conf from every config dir, with earlier dirs
 * winning key by key. It picks the panel that holds the statusnotifier plugin, finds the theme's
 * lxqt-panel.qss in the data dirs, and scans that file's rules for the panel and button
 * backgrounds. parse_paint turns colour text into Paint (0–255 channels plus 0–1 opacity), and
 * over() flattens it onto what lies beneath. The result can be none, for example when a readable
 * background image covers the panel.
 */
#include "platform/lxqt_panel_colour.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/linux/read_file.h"
#include "platform/xdg_dirs.h"
#include "util/text.h"

namespace brevolin {
namespace {

// Each settings file and style sheet is read up to 1 MiB.
constexpr std::size_t kMaxFile = 1u << 20;

// Returns the value of one hex digit in either case, or -1 for any other character.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must make sure that `at + 1` is inside `s`. For example, "c8" gives 200.
std::optional<int> hex_pair(std::string_view s, std::size_t at) {
  int hi = hex(s[at]), lo = hex(s[at + 1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return hi * 16 + lo;
}

// A colour with its opacity, as a style sheet paints it.
struct Paint {
  // Channels stay doubles until over() rounds them. A default Paint is opaque black.
  double r = 0, g = 0, b = 0, a = 1;
};

// Out-of-range input is clamped: rgb(300, 0, 0) gives a red of 255, and an alpha of 1.5 gives 1.
Paint paint(double r, double g, double b, double alpha) {
  auto c = [](double v) { return std::clamp(v, 0.0, 255.0); };
  return {c(r), c(g), c(b), std::clamp(alpha, 0.0, 1.0)};
}

Paint paint(const Rgb8& c) { return {double(c.r), double(c.g), double(c.b), 1}; }

// What shows where `top` is painted over `under`.
Rgb8 over(const Paint& top, const Rgb8& under) {
  // Each channel is blended as v·a + u·(1 − a) and rounded. For example, 255 at a = 0.5 over 0
  // gives 127.5, which rounds to 128.
  auto c = [&](double v, int u) {
    return static_cast<int>(std::lround(v * top.a + u * (1 - top.a)));
  };
  return {c(top.r, under.r), c(top.g, under.g), c(top.b, under.b)};
}

// The bytes of "@Variant(...)" as Qt escapes them: "\0", "\xNN", or the character itself.
std::string unescape_variant(std::string_view v) {
  // A lone backslash at the end is kept as is. "\x" takes at most two hex digits ("\xff" becomes
  // byte 255), and with no digits after it yields a zero byte. Any other escaped character stands
  // for itself.
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 >= v.size()) {
      out.push_back(v[i]);
    } else if (v[i + 1] == 'x') {
      int value = 0;
      std::size_t j = i + 2;
      for (; j < v.size() && j < i + 4 && hex(v[j]) >= 0; ++j) value = value * 16 + hex(v[j]);
      out.push_back(static_cast<char>(value));
      // The loop's ++i then lands on the first character after the digits.
      i = j - 1;
    } else {
      out.push_back(v[i + 1] == '0' ? '\0' : v[i + 1]);
      ++i;
    }
  }
  return out;
}

// A stored QColor: type id (4 bytes, 67 for a colour), spec (1 byte, 1 for RGB), then alpha,
// red, green and blue as 16-bit values, high byte first.
std::optional<Paint> variant_colour(std::string_view inner) {
  const std::string bytes = unescape_variant(inner);
  // Thirteen bytes are needed: 4 for the type, 1 for the spec and 8 for the channels. Only the
  // last byte of the type id is compared, and only the high byte of each channel is used (offsets
  // 5, 7, 9 and 11).
  if (bytes.size() < 13 || bytes[3] != 67 || bytes[4] != 1) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  return paint(byte(7), byte(9), byte(11), byte(5) / 255.0);
}

// Three digits are each multiplied by 17, so "f80" gives 255, 136, 0. Six digits are RRGGBB and
// stay opaque. Eight are AARRGGBB: `first` is 0, so the four pairs fill alpha, red, green and
// blue. With six digits `first` is 1, so the pairs at 0, 2 and 4 fill red, green and blue.
std::optional<Paint> hash_colour(std::string_view h) {
  if (h.size() == 3) {
    int r = hex(h[0]), g = hex(h[1]), b = hex(h[2]);
    if (r < 0 || g < 0 || b < 0) return std::nullopt;
    return paint(r * 17, g * 17, b * 17, 1);
  }
  if (h.size() != 6 && h.size() != 8) return std::nullopt;
  std::array<int, 4> v{255, 0, 0, 0};  // alpha, red, green, blue
  const std::size_t first = h.size() == 8 ? 0 : 1;
  for (std::size_t i = first; i < 4; ++i) {
    auto p = hex_pair(h, (i - first) * 2);
    if (!p) return std::nullopt;
    v[i] = *p;
  }
  return paint(v[1], v[2], v[3], v[0] / 255.0);
}

// "50%" gives 50 with `percent` set. The text is copied because strtod needs a terminated string.
// Trailing junk, an empty string, inf and nan all give none.
std::optional<double> number(std::string_view s, bool& percent) {
  s = trim_ascii_space(s);
  percent = !s.empty() && s.back() == '%';
  if (percent) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The arguments of "name(a, b, …)" split at top-level commas.
std::vector<std::string_view> arguments(std::string_view inside) {
  // Commas inside brackets do not split: "stop:0 rgb(1,2,3), stop:1 red" gives two items. Empty
  // input gives a single empty item.
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] == '(') ++depth;
    if (inside[i] == ')') --depth;
    if (inside[i] == ',' && depth == 0) {
      out.push_back(trim_ascii_space(inside.substr(start, i - start)));
      start = i + 1;
    }
  }
  out.push_back(trim_ascii_space(inside.substr(start)));
  return out;
}

// A percentage channel is scaled by 2.55, so 50% becomes 127.5; over() rounds it later.
std::optional<Paint> rgb_function(const std::vector<std::string_view>& args, bool with_alpha) {
  if (args.size() != (with_alpha ? 4u : 3u)) return std::nullopt;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    bool percent = false;
    auto v = number(args[static_cast<std::size_t>(i)], percent);
    if (!v) return std::nullopt;
    c[i] = percent ? *v * 2.55 : *v;
  }
  double alpha = 1;
  // Examples: "0.5" gives 0.5, "128" gives 128/255 ≈ 0.502, "1" without a point gives 1/255, and
  // "50%" gives 0.5.
  if (with_alpha) {
    bool percent = false;
    auto v = number(args[3], percent);
    if (!v) return std::nullopt;
    // Qt takes 0-255; a fraction written with a point is read as CSS writes it.
    alpha = percent                                                    ? *v / 100
            : (*v <= 1 && args[3].find('.') != std::string_view::npos) ? *v
                                                                       : *v / 255;
  }
  return paint(c[0], c[1], c[2], alpha);
}

// Declared ahead because gradient_average parses each stop colour with parse_paint, which in turn
// calls gradient_average.
std::optional<Paint> parse_paint(std::string_view text, const QtPalette& palette);

// A gradient shows all of its stops: their average stands for it.
std::optional<Paint> gradient_average(const std::vector<std::string_view>& args,
                                      const QtPalette& palette) {
  // Only "stop:" arguments count; coordinates such as "x1:0" are passed over. A stop with no space
  // before its colour, or a colour that does not parse, makes the whole gradient none. For
  // example, stops of black and white average to 127.5 in each channel.
  int n = 0;
  Paint sum{0, 0, 0, 0};
  for (std::string_view arg : args) {
    if (!arg.starts_with("stop:")) continue;
    arg.remove_prefix(5);
    const std::size_t space = arg.find_first_of(" \t");
    if (space == std::string_view::npos) return std::nullopt;
    auto c = parse_paint(arg.substr(space + 1), palette);
    if (!c) return std::nullopt;
    sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b, sum.a + c->a};
    ++n;
  }
  if (n == 0) return std::nullopt;
  return Paint{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
}

struct Named {
  std::string_view name;
  Paint colour;
};
// Only these names are known, matched after lowercasing. Any other colour name gives none.
constexpr Named kNames[] = {
    {"black", {0, 0, 0}},          {"white", {255, 255, 255}},     {"transparent", {0, 0, 0, 0}},
    {"silver", {192, 192, 192}},   {"gray", {128, 128, 128}},      {"grey", {128, 128, 128}},
    {"darkgray", {169, 169, 169}}, {"lightgray", {211, 211, 211}},
};

// One settings file: section → key → value; keys before any section belong to "General", as
// Qt reads them.
using Ini = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// Lines starting with ';' or '#' are skipped, as are lines without '='. Surrounding quotes are
// stripped, and a repeated key later in the same file replaces the earlier one.
Ini parse_ini(std::string_view text) {
  Ini ini;
  std::string section = "General";
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = trim_ascii_space(text.substr(0, nl));
    // A last line with no newline is still read.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view value = trim_ascii_space(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    ini[section][std::string(trim_ascii_space(line.substr(0, eq)))] = std::string(value);
  }
  return ini;
}

// Settings read key by key: the first file that has the key wins, as LXQt falls back from the
// user's file to the system's.
struct Settings {
  // Files are kept in config-dir order, so get() returns the earliest file's value.
  std::vector<Ini> files;
  std::optional<std::string> get(std::string_view section, std::string_view key) const {
    for (const Ini& ini : files) {
      auto s = ini.find(section);
      if (s == ini.end()) continue;
      auto k = s->second.find(key);
      if (k != s->second.end()) return k->second;
    }
    return std::nullopt;
  }
  // A comma-separated value is split with arguments() and empty items are dropped. A missing key
  // gives an empty list.
  std::vector<std::string> list(std::string_view section, std::string_view key) const {
    std::vector<std::string> out;
    const std::string text = get(section, key).value_or("");
    for (std::string_view item : arguments(text))
      if (!item.empty()) out.emplace_back(item);
    return out;
  }
};

// A file that is missing or cannot be read is simply left out.
Settings read_settings(const std::vector<std::string>& config_dirs, const char* name) {
  Settings s;
  for (const std::string& dir : config_dirs)
    if (auto text = read_small_file(dir + "/lxqt/" + name, kMaxFile))
      s.files.push_back(parse_ini(*text));
  return s;
}

// The panel that shows the status notifier, else the first one.
std::string status_panel(const Settings& panel) {
  // A plugin's kind comes from the "type" key of its own section, or from its name when that key
  // is absent. With no panels listed, the result is "panel1".
  const std::vector<std::string> panels = panel.list("General", "panels");
  for (const std::string& name : panels)
    for (const std::string& plugin : panel.list(name, "plugins"))
      if (panel.get(plugin, "type").value_or(plugin) == "statusnotifier") return name;
  return panels.empty() ? "panel1" : panels.front();
}

// Style sheet text without its comments.
std::string without_comments(std::string_view css) {
  std::string out;
  while (!css.empty()) {
    const std::size_t open = css.find("/*");
    out.append(css.substr(0, open));
    if (open == std::string_view::npos) break;
    const std::size_t close = css.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    css.remove_prefix(close + 2);
  }
  return out;
}

// Runs of whitespace shrink to one space, so "LXQtPanel   #BackgroundWidget" matches the selector
// as written.
std::string collapse_space(std::string_view s) {
  std::string out;
  for (char c : trim_ascii_space(s)) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out.push_back(space ? ' ' : c);
  }
  return out;
}

// What the theme's style sheet paints behind the status notifier's buttons: the panel's
// background (a rule for the panel's own position outweighs the general one) and the buttons'
// own, where the theme gives them one. Each is none when the theme says nothing, and holds none
// when it paints no colour (a picture).
struct ThemePaints {
  // An empty outer value means no rule matched. An empty inner value means the rule's background
  // did not parse as a colour.
  std::optional<std::optional<Paint>> panel, button;
};

ThemePaints theme_paints(std::string_view qss, const std::string& position,
                         const QtPalette& palette) {
  const std::string css = without_comments(qss);
  const std::string general = "LXQtPanel #BackgroundWidget";
  const std::string placed = "LXQtPanel[position=\"" + position + "\"] #BackgroundWidget";
  std::optional<std::optional<Paint>> general_paint, placed_paint, button_paint;
  std::size_t at = 0;
  while (true) {
    // Each block runs from '{' to the next '}', and its selectors are the text between the
    // previous block and that '{'.
    const std::size_t open = css.find('{', at);
    if (open == std::string::npos) break;
    const std::size_t close = css.find('}', open);
    if (close == std::string::npos) break;
    std::optional<std::optional<Paint>>* target = nullptr;
    // Within one selector list, the position-specific selector beats the general one. Once a panel
    // selector has matched, button selectors in the same list are ignored.
    for (std::string_view selector : arguments(std::string_view(css).substr(at, open - at))) {
      const std::string s = collapse_space(selector);
      if (s == placed) target = &placed_paint;
      if (s == general && target != &placed_paint) target = &general_paint;
      if (!target && (s == "Plugin > QWidget > QToolButton" || s == "StatusNotifierButton"))
        target = &button_paint;
    }
    if (target) {
      std::string_view body = std::string_view(css).substr(open + 1, close - open - 1);
      while (!body.empty()) {
        const std::size_t semi = body.find(';');
        std::string_view decl = body.substr(0, semi);
        body.remove_prefix(semi == std::string_view::npos ? body.size() : semi + 1);
        const std::size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim_ascii_space(decl.substr(0, colon));
        // emplace replaces the stored value, so the last matching declaration across all rules
        // wins. A value such as an image stores an empty inner value.
        if (name == "background" || name == "background-color")
          target->emplace(parse_paint(decl.substr(colon + 1), palette));
      }
    }
    at = close + 1;
  }
  // Any rule for the panel's own position outweighs the general rule, wherever the two appear in
  // the file.
  return {placed_paint ? placed_paint : general_paint, button_paint};
}

// LXQt's palette from lxqt.conf, else the colours of Qt's Fusion style, LXQt's default.
QtPalette lxqt_palette(const Settings& lxqt) {
  // The returned function holds a reference to `lxqt`, so it must not outlive those settings. The
  // role "window-text" or "windowtext" is looked up as the key window_text_color in [Palette].
  return [&lxqt](std::string_view role) -> std::optional<Rgb8> {
    std::string key;
    for (char c : role) key.push_back(c == '-' ? '_' : c);
    if (key == "windowtext") key = "window_text";
    if (auto set = lxqt.get("Palette", key + "_color"))
      if (auto colour = parse_qt_colour(*set)) return colour;
    if (key == "window" || key == "button") return Rgb8{239, 239, 239};
    if (key == "base") return Rgb8{255, 255, 255};
    if (key == "highlight") return Rgb8{48, 140, 198};
    if (key == "text" || key == "window_text" || key == "button_text") return Rgb8{0, 0, 0};
    return std::nullopt;
  };
}

// The forms are tried in this order: @Variant, '#' hex, a function call, then a plain name.
std::optional<Paint> parse_paint(std::string_view text, const QtPalette& palette) {
  text = trim_ascii_space(text);
  if (text.starts_with("@Variant(") && text.ends_with(")"))
    return variant_colour(text.substr(9, text.size() - 10));
  if (text.starts_with("#")) return hash_colour(text.substr(1));
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos && text.back() == ')') {
    const std::string name = ascii_lower(trim_ascii_space(text.substr(0, open)));
    const auto args = arguments(text.substr(open + 1, text.size() - open - 2));
    if (name == "rgb" || name == "rgba") return rgb_function(args, name == "rgba");
    if (name == "qlineargradient" || name == "qradialgradient" || name == "qconicalgradient")
      return gradient_average(args, palette);
    // palette() resolves only when a palette is given. The panel's own colour is parsed without
    // one.
    if (name == "palette" && args.size() == 1 && palette)
      if (auto c = palette(ascii_lower(args[0]))) return paint(*c);
    return std::nullopt;
  }
  const std::string lower = ascii_lower(text);
  for (const Named& n : kNames)
    if (lower == n.name) return n.colour;
  return std::nullopt;
}

}  // namespace

// A translucent colour is flattened over black, so rgba(255, 255, 255, 0.5) gives 128, 128, 128.
std::optional<Rgb8> parse_qt_colour(std::string_view text, const QtPalette& palette) {
  auto p = parse_paint(text, palette);
  if (!p) return std::nullopt;
  return over(*p, Rgb8{});
}

std::optional<Rgb8> lxqt_panel_colour(const std::vector<std::string>& config_dirs,
                                      const std::vector<std::string>& data_dirs) {
  const Settings panel = read_settings(config_dirs, "panel.conf");
  const std::string name = status_panel(panel);
  const Settings lxqt = read_settings(config_dirs, "lxqt.conf");
  ThemePaints theme;
  const std::string theme_name = lxqt.get("General", "theme").value_or("");
  // A theme name containing '/' or starting with '.' is ignored, which keeps the lookup inside
  // lxqt/themes. The first data dir that has the file wins.
  if (!theme_name.empty() && theme_name.find('/') == std::string::npos &&
      !theme_name.starts_with("."))
    for (const std::string& dir : data_dirs)
      if (auto qss =
              read_small_file(dir + "/lxqt/themes/" + theme_name + "/lxqt-panel.qss", kMaxFile)) {
        theme =
            theme_paints(*qss, panel.get(name, "position").value_or("Bottom"), lxqt_palette(lxqt));
        break;
      }
  // The panel's own colour covers the theme's, at the opacity the panel is set to; what shows
  // through a translucent panel is black on an uncomposited screen.
  std::optional<Rgb8> under;
  std::optional<Paint> own;
  if (auto text = panel.get(name, "background-color"); text && !text->empty())
    own = parse_paint(*text, {});
  if (own) {
    bool percent = false;
    // The panel's opacity replaces the colour's own alpha. An opacity of 60 on rgb(200, 100, 50)
    // gives 120, 60, 30, and a missing opacity means 100, which is opaque.
    own->a = std::clamp(
        number(panel.get(name, "opacity").value_or("100"), percent).value_or(100) / 100, 0.0, 1.0);
    under = over(*own, Rgb8{});
  } else if (auto image = panel.get(name, "background-image");
             image && !image->empty() && access(image->c_str(), R_OK) == 0) {
    under = std::nullopt;
  } else if (theme.panel && *theme.panel) {
    under = over(**theme.panel, Rgb8{});
  }
  // The theme may paint the buttons themselves, the items' own background.
  if (theme.button && *theme.button && (*theme.button)->a > 0) {
    if ((*theme.button)->a >= 1) return over(**theme.button, Rgb8{});
    if (under) return over(**theme.button, *under);
  }
  return under;
}

// Uses every XDG config and data dir found under the given roots.
std::optional<Rgb8> lxqt_panel_colour(const Roots& roots) {
  return lxqt_panel_colour(xdg_config_dirs(roots).all(), xdg_data_dirs(roots).all());
}

}  // namespace brevolin
