// How the GTK theme paints Xfce's panel, which wears the theme unless told otherwise.
#pragma once

#include <optional>

namespace brevolin {

// Whether the theme GTK_THEME names (with its variant), else the configured theme (its dark
// variant where the panel's own dark mode is on), paints the panel's window dark; none when the
// theme gives it no colour.
std::optional<bool> gtk_theme_panel_dark(bool panel_dark_mode);

}  // namespace brevolin
