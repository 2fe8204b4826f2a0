/*
 * Reads MATE's panel settings to tell whether the panel holding a given applet wears a dark colour
 * of its own. The constructor watches the panel's general settings; each own_colour_dark call
 * finds the applet's panel and re-watches that panel's background. Any change in either calls the
 * one `changed` callback.
 */
#include "shell/hosts/desktop/mate_panel_settings.h"

#include <gdk/gdk.h>

#include <utility>

namespace brevolin {
namespace {

constexpr const char* kGeneral = "org.mate.panel";
constexpr const char* kObject = "org.mate.panel.object";
constexpr const char* kBackground = "org.mate.panel.toplevel.background";

// `self` is the address of the member `changed_`, which the destructor and watch() disconnect
// before it can go stale.
void on_changed(GSettings*, gchar*, gpointer self) {
  auto* settings = static_cast<std::function<void()>*>(self);
  if (*settings) (*settings)();
}

std::string string_of(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string out = value ? value : "";
  g_free(value);
  return out;
}

}  // namespace

MatePanelSettings::MatePanelSettings(std::string applet, std::function<void()> changed,
                                     GSettingsBackend* backend)
    : applet_(std::move(applet)), changed_(std::move(changed)) {
  if (backend) backend_ = static_cast<GSettingsBackend*>(g_object_ref(backend));
  if (GSettingsSchemaSource* source = g_settings_schema_source_get_default())
    schemas_ = g_settings_schema_source_ref(source);
  // Panels and applets added or moved may put the status bar on another panel.
  watch(general_, kGeneral, "/org/mate/panel/general/");
}

MatePanelSettings::~MatePanelSettings() {
  for (GSettings* settings : {general_, background_})
    if (settings) {
      g_signal_handlers_disconnect_by_data(settings, &changed_);
      g_object_unref(settings);
    }
  if (schemas_) g_settings_schema_source_unref(schemas_);
  if (backend_) g_object_unref(backend_);
}

// A missing backend gives GSettings' default one; null when the schema is not installed.
GSettings* MatePanelSettings::make(const char* schema_id, const std::string& path) const {
  // Without MATE's panel installed its schemas are not there, and GSettings would abort.
  GSettingsSchema* schema =
      schemas_ ? g_settings_schema_source_lookup(schemas_, schema_id, TRUE) : nullptr;
  if (!schema) return nullptr;
  GSettings* settings = g_settings_new_full(schema, backend_, path.c_str());
  g_settings_schema_unref(schema);
  return settings;
}

// The old object is disconnected first, so that only the newly made one still calls `changed_`.
void MatePanelSettings::watch(GSettings*& settings, const char* schema, const std::string& path) {
  if (settings) {
    g_signal_handlers_disconnect_by_data(settings, &changed_);
    g_object_unref(settings);
  }
  settings = make(schema, path);
  if (settings) g_signal_connect(settings, "changed", G_CALLBACK(on_changed), &changed_);
}

// The panel of the first object whose applet-iid contains `applet_`, else the first panel listed;
// empty when neither is found.
std::string MatePanelSettings::toplevel_id() const {
  if (!general_) return {};
  gchar** objects = g_settings_get_strv(general_, "object-id-list");
  std::string found;
  for (gchar** id = objects; id && *id && found.empty(); ++id) {
    GSettings* object = make(kObject, std::string("/org/mate/panel/objects/") + *id + "/");
    if (!object) continue;
    if (string_of(object, "applet-iid").find(applet_) != std::string::npos)
      found = string_of(object, "toplevel-id");
    g_object_unref(object);
  }
  g_strfreev(objects);
  if (found.empty()) {
    gchar** toplevels = g_settings_get_strv(general_, "toplevel-id-list");
    if (toplevels && *toplevels) found = *toplevels;
    g_strfreev(toplevels);
  }
  return found;
}

std::optional<bool> MatePanelSettings::own_colour_dark() {
  const std::string toplevel = toplevel_id();
  if (toplevel.empty()) return std::nullopt;
  // The background object is made again only when the applet moved to another panel or an earlier
  // attempt failed.
  if (toplevel != background_of_ || !background_) {
    watch(background_, kBackground, "/org/mate/panel/toplevels/" + toplevel + "/background/");
    background_of_ = toplevel;
  }
  if (!background_ || string_of(background_, "type") != "color") return std::nullopt;
  GdkRGBA colour;
  if (!gdk_rgba_parse(&colour, string_of(background_, "color").c_str())) return std::nullopt;
  // Luminance weighted by alpha: "#336699" gives 0.2·0.299 + 0.4·0.587 + 0.6·0.114 ≈ 0.363, so it
  // counts as dark.
  return (colour.red * 0.299 + colour.green * 0.587 + colour.blue * 0.114) * colour.alpha < 0.5;
}

}  // namespace brevolin
