/*
 * Turns a "Mod+Mod+Key" shortcut into GTK accelerator text. It splits the text at its plus signs,
 * reads every part but the last as one of four modifier flags, and maps the last part to a GDK key
 * name. The flags are then written as tags in a fixed order ahead of that key. An unknown
 * modifier, unknown key or empty part gives none.
 */
#include "menubar/accelerators.h"

#include <cctype>
#include <vector>

#include "util/text.h"

namespace brevolin {
namespace {

// GDK key names of the punctuation the menus use.
std::optional<std::string> key_name(std::string_view key) {
  // A single character is handled here: a letter or digit becomes lowercase ("Q" → "q"), listed
  // punctuation becomes its GDK name, and anything else gives none.
  if (key.size() == 1) {
    const char c = key[0];
    if (std::isalnum(static_cast<unsigned char>(c)))
      return std::string(1, static_cast<char>(std::tolower(c)));
    switch (c) {
      case ',': return "comma";
      case '.': return "period";
      case '=': return "equal";
      case '-': return "minus";
      case '+': return "plus";
      case '/': return "slash";
      case ';': return "semicolon";
      case '[': return "bracketleft";
      case ']': return "bracketright";
      default: return std::nullopt;
    }
  }
  std::string k = ascii_lower(key);
  // A function key keeps its number behind a capital F: "f12" and "F12" both give "F12".
  if (k.size() >= 2 && k[0] == 'f' && std::isdigit(static_cast<unsigned char>(k[1])))
    return std::string("F").append(k, 1);
  if (k == "plus") return "plus";
  if (k == "space") return "space";
  if (k == "escape" || k == "esc") return "Escape";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  std::vector<std::string_view> parts;
  std::string_view mods = accelerator;
  std::string_view plus_key;
  // A trailing "++" is the "+" key after its modifiers.
  if (accelerator == "+" ||
      (accelerator.size() >= 2 && accelerator.substr(accelerator.size() - 2) == "++")) {
    // "Ctrl++" gives the key "+" with mods "Ctrl"; a lone "+" leaves mods empty, so only the key
    // remains.
    plus_key = "+";
    mods = accelerator.substr(0, accelerator.size() >= 2 ? accelerator.size() - 2 : 0);
  }
  for (std::size_t start = 0; start < mods.size();) {
    std::size_t plus = mods.find('+', start);
    if (plus == std::string_view::npos) plus = mods.size();
    // This also rejects a leading "+", as in "+S", because the first part would be empty.
    if (plus == start) return std::nullopt;  // "Ctrl++S" and the like
    parts.push_back(mods.substr(start, plus - start));
    start = plus + 1;
  }
  if (!plus_key.empty()) parts.push_back(plus_key);
  // An empty accelerator produces no parts and so no result.
  if (parts.empty()) return std::nullopt;
  bool ctrl = false, shift = false, alt = false, super = false;
  // Every part but the last must be a known modifier. Their order does not matter because the tags
  // are written in a fixed order below.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = ascii_lower(parts[i]);
    if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control")
      ctrl = true;
    else if (m == "shift")
      shift = true;
    else if (m == "alt" || m == "option")
      alt = true;
    else if (m == "super" || m == "cmd" || m == "command" || m == "meta")
      super = true;
    else
      return std::nullopt;
  }
  // For "CmdOrCtrl+Shift+," the key part "," becomes "comma", and the result is
  // "<Primary><Shift>comma".
  auto key = key_name(parts.back());
  if (!key) return std::nullopt;
  std::string out;
  if (ctrl) out += "<Primary>";
  if (shift) out += "<Shift>";
  if (alt) out += "<Alt>";
  if (super) out += "<Super>";
  return out + *key;
}

}  // namespace brevolin
