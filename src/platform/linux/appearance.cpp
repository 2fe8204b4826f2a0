// The XDG desktop portal's color-scheme (1 = prefer dark), then GNOME's own settings.
#include "platform/appearance.h"

#include <gio/gio.h>

#include <string_view>

#include "platform/session_bus.h"

namespace brevolin {
namespace {

std::optional<bool> portal_prefers_dark() {
  GDBusConnection* bus = session_bus();
  if (!bus) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
  if (!reply) return std::nullopt;
  // The value arrives wrapped once or twice in variants, depending on the portal's version.
  GVariant* v = nullptr;
  g_variant_get(reply, "(v)", &v);
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  std::optional<bool> out;
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v) == 1;
  if (v) g_variant_unref(v);
  g_variant_unref(reply);
  return out;
}

// The interface settings when this desktop has them, with which of the two keys exist.
struct InterfaceSettings {
  GSettings* settings = nullptr;
  bool has_scheme = false;
  bool has_theme = false;
};

InterfaceSettings open_interface_settings() {
  static constexpr const char* kSchema = "org.gnome.desktop.interface";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // GSettings aborts on a schema it does not know, so look it up first.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return {};
  InterfaceSettings out;
  out.has_scheme = g_settings_schema_has_key(schema, "color-scheme");
  out.has_theme = g_settings_schema_has_key(schema, "gtk-theme");
  g_settings_schema_unref(schema);
  out.settings = g_settings_new(kSchema);
  return out;
}

std::optional<bool> gsettings_prefers_dark(const InterfaceSettings& s) {
  if (!s.settings) return std::nullopt;
  std::optional<bool> out;
  if (s.has_scheme) {
    gchar* scheme = g_settings_get_string(s.settings, "color-scheme");
    if (scheme && std::string_view(scheme) == "prefer-dark") out = true;
    g_free(scheme);
  }
  if (!out && s.has_theme) {
    gchar* theme = g_settings_get_string(s.settings, "gtk-theme");
    if (theme && std::string_view(theme).ends_with("-dark")) out = true;
    g_free(theme);
  }
  return out;
}

std::optional<std::string> style_from(std::optional<bool> dark) {
  if (dark && *dark) return "Dark";
  return std::nullopt;
}

}  // namespace

struct InterfaceStyleSource {
  InterfaceSettings interface;
};

void InterfaceStyleSourceClose::operator()(InterfaceStyleSource* source) const {
  if (source && source->interface.settings) g_object_unref(source->interface.settings);
  delete source;
}

std::optional<std::string> read_system_interface_style() {
  InterfaceStyleHandle once;
  return read_system_interface_style(once);
}

std::optional<std::string> read_system_interface_style(InterfaceStyleHandle& handle) {
  auto dark = portal_prefers_dark();
  if (dark) return style_from(dark);
  // Opened on first need and kept: each new settings object subscribes to change
  // notifications over the bus, which costs far more than the read.
  if (!handle) handle.reset(new InterfaceStyleSource{open_interface_settings()});
  return style_from(gsettings_prefers_dark(handle->interface));
}

std::optional<std::string> read_desktop_double_click_preference() {
  static constexpr const char* kSchema = "org.gnome.desktop.wm.preferences";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // GSettings aborts on a schema it does not know, so look it up first.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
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
