// How the GTK theme paints the panels that wear it: Xfce's and MATE's, unless told otherwise.
#pragma once

#include <optional>

namespace brevolin {

// The panel whose window the theme is asked about.
enum class ThemedPanel { xfce, mate };

// Whether the theme GTK_THEME names (with its variant), else the configured theme (its dark
// variant where `dark_variant`: Xfce's panel in its own dark mode), paints the panel's window
// dark; none when the theme gives it no colour.
std::optional<bool> gtk_theme_panel_dark(ThemedPanel panel, bool dark_variant);

}  // namespace brevolin
