#include "shell/hosts/desktop/gtk_panel_theme.h"

#include <gtk/gtk.h>

#include <string>

namespace brevolin {

std::optional<bool> gtk_theme_panel_dark(ThemedPanel panel, bool dark_variant) {
  // GTK_THEME outweighs every setting, the panel's dark mode included.
  std::string name, variant;
  if (const char* forced = g_getenv("GTK_THEME"); forced && *forced) {
    name = forced;
    if (const auto colon = name.rfind(':'); colon != std::string::npos) {
      variant = name.substr(colon + 1);
      name.resize(colon);
    }
  } else {
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    name = theme ? theme : "";
    g_free(theme);
    if (dark_variant) variant = "dark";
  }
  if (name.empty()) return std::nullopt;
  // The theme's own style sheet, over whatever this program's windows use, asked for the panel
  // window's background as the panel names its window: xfce4-panel its own; MATE's panel gives
  // each applet's window, the one behind the status bar's items, the panel's classes and name.
  GtkCssProvider* theme =
      gtk_css_provider_get_named(name.c_str(), variant.empty() ? nullptr : variant.c_str());
  if (!theme) return std::nullopt;
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
  gtk_widget_path_iter_set_object_name(path, -1, "window");
  gtk_widget_path_iter_add_class(path, -1, "background");
  if (panel == ThemedPanel::xfce) {
    gtk_widget_path_iter_add_class(path, -1, "xfce4-panel");
  } else {
    gtk_widget_path_iter_set_name(path, -1, "PanelPlug");
    for (const char* name : {"horizontal", "gnome-panel-menu-bar", "mate-panel-menu-bar"})
      gtk_widget_path_iter_add_class(path, -1, name);
  }
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  gtk_widget_path_unref(path);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(theme),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GdkRGBA* background = nullptr;
  gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BACKGROUND_COLOR,
                        &background, nullptr);
  g_object_unref(context);
  if (!background) return std::nullopt;
  std::optional<bool> dark;
  // A translucent panel shows black behind it on an uncomposited screen.
  if (background->alpha > 0.01)
    dark = (background->red * 0.299 + background->green * 0.587 + background->blue * 0.114) *
               background->alpha <
           0.5;
  gdk_rgba_free(background);
  return dark;
}

}  // namespace brevolin
