#include "commands/double_click.h"

#include <gio/gio.h>

namespace brevolin {

DoubleClickAction decide_double_click(const std::optional<std::string>& action,
                                      const std::optional<std::string>& miniaturize) {
  if (action) {
    if (*action == "Minimize") return DoubleClickAction::minimize;
    if (*action == "None") return DoubleClickAction::none;
    return DoubleClickAction::zoom;
  }
  if (miniaturize && *miniaturize == "1") return DoubleClickAction::minimize;
  return DoubleClickAction::zoom;
}

std::optional<std::string> read_desktop_double_click_preference() {
  static constexpr const char* kSchema = "org.gnome.desktop.wm.preferences";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // GSettings aborts on a schema it does not know, so look it up first.
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return std::nullopt;
  bool has_key = g_settings_schema_has_key(schema, "action-double-click-titlebar");
  g_settings_schema_unref(schema);
  if (!has_key) return std::nullopt;
  GSettings* settings = g_settings_new(kSchema);
  gchar* value = g_settings_get_string(settings, "action-double-click-titlebar");
  std::string text = value ? value : "";
  g_free(value);
  g_object_unref(settings);
  if (text == "minimize") return "Minimize";
  if (text == "none") return "None";
  return "Maximize";
}

}  // namespace brevolin
