// How MATE's panel behind the status bar is painted: its own colour from its settings, else its
// GTK theme's.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "harness/xvfb.h"
#include "shell/hosts/desktop/gtk_panel_theme.h"
#include "shell/hosts/desktop/mate_panel_settings.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;

bool has_schema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
  if (schema) g_settings_schema_unref(schema);
  return schema != nullptr;
}

// The status bar's applet on the bottom panel, which wears a colour of its own.
const char* kPanels = R"([org/mate/panel/general]
toplevel-id-list=['top', 'bottom']
object-id-list=['clock', 'tray']

[org/mate/panel/objects/clock]
object-type='applet'
applet-iid='ClockAppletFactory::ClockApplet'
toplevel-id='top'

[org/mate/panel/objects/tray]
object-type='applet'
applet-iid='NotificationAreaAppletFactory::NotificationArea'
toplevel-id='bottom'

[org/mate/panel/toplevels/top/background]
type='color'
color='#f6f5f4'

[org/mate/panel/toplevels/bottom/background]
type='color'
color='#1e1e22'
)";

TEST(MatePanelLook, TheOwnColourOfThePanelThatHoldsTheStatusBar) {
  if (!has_schema("org.mate.panel.toplevel.background"))
    GTEST_SKIP() << "needs MATE's panel settings (mate-panel, scripts/deps.sh --test)";
  // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array rather
  // than a string literal.
  char dir_template[] = "/tmp/brevolin-mate-XXXXXX";
  const fs::path dir = mkdtemp(dir_template);
  const fs::path file = dir / "keyfile";
  std::ofstream(file) << kPanels;
  // With root path "/", each keyfile group such as [org/mate/panel/toplevels/bottom/background]
  // holds the keys of the settings path of the same name.
  GSettingsBackend* backend = g_keyfile_settings_backend_new(file.c_str(), "/", nullptr);
  // GSettings objects take the thread-default main context when they are built, so pushing this
  // private context first means their change signals are dispatched only when the test iterates
  // ctx.
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    // Counts the tray's change callbacks so wait_change can tell when a write has been heard.
    int changes = 0;
    MatePanelSettings tray(
        "NotificationArea", [&] { ++changes; }, backend);
    // The tray applet sits on toplevel 'bottom', whose colour #1e1e22 is dark.
    EXPECT_EQ(tray.own_colour_dark(), true) << "the bottom panel's";
    MatePanelSettings indicators(
        "IndicatorApplet", [] {}, backend);
    // IndicatorApplet is not in object-id-list, so the first toplevel, 'top' with #f6f5f4,
    // decides, and that one is light.
    EXPECT_EQ(indicators.own_colour_dark(), false) << "no such applet: the first panel's";

    // Changed while it runs: heard, and read anew.
    GSettingsSchema* schema = g_settings_schema_source_lookup(
        g_settings_schema_source_get_default(), "org.mate.panel.toplevel.background", TRUE);
    // Opened on the same backend and the bottom panel's background path, so its writes reach the
    // keys that tray reads.
    GSettings* bottom =
        g_settings_new_full(schema, backend, "/org/mate/panel/toplevels/bottom/background/");
    g_settings_schema_unref(schema);
    // Polls ctx without blocking, at most 2000 times with 1 ms sleeps (about two seconds), and
    // stops as soon as changes moves away from `from`.
    const auto wait_change = [&](int from) {
      for (int i = 0; i < 2000 && changes == from; ++i) {
        g_main_context_iteration(ctx, FALSE);
        g_usleep(1000);
      }
    };
    int before = changes;
    g_settings_set_string(bottom, "color", "rgba(240, 240, 240, 0.2)");
    wait_change(before);
    EXPECT_GT(changes, before);
    // Alpha 0.2 leaves mostly black showing behind the light rgba colour, so the expected answer
    // is dark.
    EXPECT_EQ(tray.own_colour_dark(), true) << "a translucent panel shows black behind it";
    before = changes;
    g_settings_set_string(bottom, "color", "#f0f0f0");
    wait_change(before);
    EXPECT_EQ(tray.own_colour_dark(), false);
    g_settings_set_string(bottom, "type", "none");
    // Type 'none' gives no own colour, which leaves the theme to decide.
    EXPECT_EQ(tray.own_colour_dark(), std::nullopt) << "the theme's colour";
    g_settings_set_string(bottom, "type", "image");
    EXPECT_EQ(tray.own_colour_dark(), std::nullopt) << "a picture says nothing";
    g_object_unref(bottom);
  }
  // The inner block has already ended, so tray, indicators and bottom are gone before ctx stops
  // being the thread default and is released.
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  g_object_unref(backend);
  fs::remove_all(dir);
}

// The theme paints MATE's panel: Adwaita light or dark as GTK_THEME says, and MATE's own themes
// by their style sheets, whatever their names say.
TEST(MatePanelLook, ThePanelsThemeByItsStyleSheet) {
  // GTK reads themes on a display: one of the test's own.
  testing::Xvfb x;
  // An empty display name means Xvfb did not come up.
  ASSERT_FALSE(x.display().empty()) << "needs Xvfb (scripts/deps.sh --test)";
  // GTK connects to the display named in DISPLAY, so this must be set before gtk_init_check.
  setenv("DISPLAY", x.display().c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // The value is copied because a later setenv may invalidate the pointer getenv returned.
  const char* kept = std::getenv("GTK_THEME");
  const std::string keep = kept ? kept : "";
  struct Case {
    const char* theme;
    bool dark;
  };
  for (const Case& c : {Case{"Adwaita", false}, Case{"Adwaita:dark", true}, Case{"BlackMATE", true},
                        Case{"Menta", false}, Case{"HighContrastInverse", true}}) {
    // Themes named without a variant must be installed under /usr/share/themes, except Adwaita,
    // which GTK carries built in; "Adwaita:dark" always runs.
    if (std::string(c.theme).find(':') == std::string::npos &&
        !fs::exists(fs::path("/usr/share/themes") / c.theme / "gtk-3.0") &&
        std::string(c.theme) != "Adwaita")
      continue;  // mate-themes brings MATE's themes (scripts/deps.sh --test)
    setenv("GTK_THEME", c.theme, 1);
    EXPECT_EQ(gtk_theme_panel_dark(ThemedPanel::mate, false), c.dark) << c.theme;
  }
  // Puts GTK_THEME back as it was, unset if it was unset, so later tests see the caller's
  // environment.
  if (kept)
    setenv("GTK_THEME", keep.c_str(), 1);
  else
    unsetenv("GTK_THEME");
}

}  // namespace
}  // namespace brevolin
