#include "platform/lxqt_panel_colour.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fixture_roots.h"

namespace brevolin {
namespace {

TEST(LxqtPanelColour, QtColourTexts) {
  const QtPalette palette = [](std::string_view role) -> std::optional<Rgb8> {
    if (role == "window") return Rgb8{239, 239, 239};
    return std::nullopt;
  };
  struct Case {
    const char* text;
    std::optional<Rgb8> colour;
  };
  const Case cases[] = {
      {"#1e1e22", Rgb8{30, 30, 34}},
      {" #EFEFEF ", Rgb8{239, 239, 239}},
      {"#fff", Rgb8{255, 255, 255}},
      {"#80ffffff", Rgb8{128, 128, 128}},  // translucent white over black
      {"rgb(10, 20, 30)", Rgb8{10, 20, 30}},
      {"rgba(0, 0, 0, 50%)", Rgb8{0, 0, 0}},
      {"rgba(40, 40, 40, 60%)", Rgb8{24, 24, 24}},
      {"rgba(240, 240, 240, 100%)", Rgb8{240, 240, 240}},
      {"rgba(255, 255, 255, 128)", Rgb8{128, 128, 128}},
      {"rgba(255, 255, 255, 0.5)", Rgb8{128, 128, 128}},
      {"rgb(100%, 0%, 0%)", Rgb8{255, 0, 0}},
      {"qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #515048, stop:1 #3C3B37)", Rgb8{71, 70, 64}},
      {"palette(window)", Rgb8{239, 239, 239}},
      {"palette(text)", std::nullopt},
      {"silver", Rgb8{192, 192, 192}},
      {"Transparent", Rgb8{0, 0, 0}},
      {"qlineargradient(stop:0 rgba(255, 255, 255, 0%), stop:1 #ffffff)", Rgb8{128, 128, 128}},
      {"@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\x1e\\x1e\\x1e\\x1e\\\"\\\"\\0\\0)",
       Rgb8{30, 30, 34}},
      {"@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xf0\\xf0\\xf0\\xf0\\xf0\\xf0\\0\\0)",
       Rgb8{240, 240, 240}},
      {"url(panel.png)", std::nullopt},
      {"#12345", std::nullopt},
      {"rgba(1, 2, 3)", std::nullopt},
      {"hsv(0, 0, 20)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_qt_colour(c.text, palette), c.colour) << c.text;
}

// The user's settings over LXQt's own defaults (Debian's: the Clearlooks theme, whose buttons
// carry its panel's colour, one panel at the bottom), themes from the user's folder first.
TEST(LxqtPanelColour, PanelSettingsThenTheTheme) {
  const std::string system = std::string(BREVOLIN_FIXTURES) + "/lxqt/share";
  const std::string panel_with = "[panel1]\nplugins=mainmenu, statusnotifier\nposition=Top\n";
  struct Case {
    const char* name;
    std::string lxqt_conf, panel_conf, user_theme;
    std::optional<Rgb8> colour;
  };
  const Case cases[] = {
      {"the system's theme", "", "", "", Rgb8{237, 236, 235}},
      {"a translucent black theme", "[General]\ntheme=dark\n", "", "", Rgb8{0, 0, 0}},
      {"the panel's own colour over the theme", "[General]\ntheme=dark\n",
       panel_with + "background-color=#efefef\n", "", Rgb8{239, 239, 239}},
      {"at the panel's opacity", "[General]\ntheme=dark\n",
       panel_with + "background-color=#1e1e22\nopacity=50\n", "", Rgb8{15, 15, 17}},
      {"the theme's own buttons over the panel's colour", "",
       panel_with + "background-color=#1e1e22\n", "", Rgb8{237, 236, 235}},
      {"translucent buttons", "[General]\ntheme=mine\n", "",
       "LXQtPanel #BackgroundWidget { background: #000000; }\n"
       "Plugin > QToolButton,\nPlugin > QWidget > QToolButton { background: rgba(255, 255, 255, "
       "50%); }",
       Rgb8{128, 128, 128}},
      {"transparent buttons", "[General]\ntheme=mine\n", "",
       "LXQtPanel #BackgroundWidget { background: #202020; }\n"
       "Plugin > QWidget > QToolButton { background: transparent; }",
       Rgb8{32, 32, 32}},
      {"an empty colour is none", "[General]\ntheme=dark\n", panel_with + "background-color=\n", "",
       Rgb8{0, 0, 0}},
      {"the palette's text colour", "[General]\ntheme=frost\n", "", "", Rgb8{0, 0, 0}},
      {"the palette's own text colour", "[General]\ntheme=frost\n[Palette]\ntext_color=#eeedec\n",
       "", "", Rgb8{238, 237, 236}},
      {"a gradient, with borders by position", "[General]\ntheme=light\n", "", "",
       Rgb8{220, 220, 220}},
      {"the panel of the status notifier", "[General]\ntheme=dark\n",
       "panels=panel1, panel2\n[panel1]\nplugins=clock\nbackground-color=#ffffff\n"
       "[panel2]\nplugins=sni\n[sni]\ntype=statusnotifier\n",
       "", Rgb8{0, 0, 0}},
      {"a rule for the panel's place", "[General]\ntheme=mine\n", panel_with,
       "LXQtPanel #BackgroundWidget { background: #eeeeee; }\n"
       "LXQtPanel[position=\"Top\"]  #BackgroundWidget {\n  background-color: #202020;\n}\n",
       Rgb8{32, 32, 32}},
      {"a picture", "[General]\ntheme=mine\n", "",
       "LXQtPanel #BackgroundWidget { background: url(panel.png); }", std::nullopt},
      {"a theme that is not there", "[General]\ntheme=gone\n", "", "", std::nullopt},
      {"a theme name that leaves the folder", "[General]\ntheme=../../lxqt/themes/dark\n", "", "",
       std::nullopt},
  };
  for (const Case& c : cases) {
    testing::ScratchTree home("lxqt-home");
    if (!c.lxqt_conf.empty()) home.put(".config/lxqt/lxqt.conf", c.lxqt_conf);
    if (!c.panel_conf.empty()) home.put(".config/lxqt/panel.conf", c.panel_conf);
    if (!c.user_theme.empty())
      home.put(".local/share/lxqt/themes/mine/lxqt-panel.qss", c.user_theme);
    EXPECT_EQ(lxqt_panel_colour({home.str() + "/.config", system},
                                {home.str() + "/.local/share", system}),
              c.colour)
        << c.name;
  }
}

// Of the themes LXQt ships, eight paint the panel dark.
TEST(LxqtPanelColour, InstalledThemes) {
  const std::string themes = "/usr/share/lxqt/themes";
  if (!std::filesystem::exists(themes + "/dark")) GTEST_SKIP() << "no LXQt themes here";
  const std::pair<const char*, bool> known[] = {
      {"Arch-Colors", true}, {"Leech", true},       {"Valendas", true}, {"ambiance", true},
      {"dark", true},        {"frost", true},       {"kvantum", true},  {"silver", true},
      {"Clearlooks", false}, {"KDE-Plasma", false}, {"light", false},   {"system", false},
  };
  for (const auto& [theme, dark] : known) {
    if (!std::filesystem::exists(themes + "/" + theme)) continue;
    testing::ScratchTree home("lxqt-installed");
    home.put(".config/lxqt/lxqt.conf", std::string("[General]\ntheme=") + theme + "\n");
    auto colour = lxqt_panel_colour({home.str() + "/.config"}, {"/usr/share"});
    ASSERT_TRUE(colour) << theme;
    EXPECT_EQ(colour->dark(), dark) << theme;
  }
}

}  // namespace
}  // namespace brevolin
