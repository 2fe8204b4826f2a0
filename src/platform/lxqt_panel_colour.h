// The colour LXQt paints its panel in, from LXQt's settings files and its theme's style sheet.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
  bool dark() const { return r * 299 + g * 587 + b * 114 < 128 * 1000; }
};

// A Qt palette's colour by its style-sheet role ("window", "text"); none when unknown.
using QtPalette = std::function<std::optional<Rgb8>(std::string_view role)>;

// A colour as Qt writes it in style sheets and settings: "#rgb", "#rrggbb", "#aarrggbb",
// "rgb(…)", "rgba(…)" (alpha 0-255 or a percentage), a few names, a gradient (the average of
// its stops), "palette(role)", and "@Variant(…)" as the settings store one. What shows through
// a translucent colour counts as black, as an uncomposited screen shows it. None for anything
// else (a picture, an unknown form).
std::optional<Rgb8> parse_qt_colour(std::string_view text, const QtPalette& palette = {});

// The background of the LXQt panel that holds the status notifier: panel.conf's own colour (at
// the panel's opacity) when it sets one, else what the LXQt theme's lxqt-panel.qss gives the
// panel. Settings are looked up key by key through `config_dirs` (each holding lxqt/*.conf),
// the theme in `data_dirs` (lxqt/themes/NAME). None when neither says, or a picture is the
// background.
std::optional<Rgb8> lxqt_panel_colour(const std::vector<std::string>& config_dirs,
                                      const std::vector<std::string>& data_dirs);

// The same through the XDG folders of the user's session.
std::optional<Rgb8> lxqt_panel_colour(const Roots& roots);

}  // namespace brevolin
