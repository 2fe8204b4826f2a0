// The pure pieces of the desktop host: shortcuts, the popover's place, the tray icon and the page
// bridge's texts.
#include <gtest/gtest.h>

#include "menubar/accelerators.h"
#include "menubar/tray_icon_image.h"
#include "menubar/tray_position.h"
#include "shell/webkit_page_script.h"

namespace brevolin {
namespace {

TEST(GtkAccelerator, MenuShortcuts) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  std::vector<Case> cases = {
      {"CmdOrCtrl+Q", "<Primary>q"},
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+=", "<Primary>equal"},
      {"CmdOrCtrl+-", "<Primary>minus"},
      {"CmdOrCtrl+0", "<Primary>0"},
      {"CmdOrCtrl+Ctrl+S", "<Primary>s"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"Shift+Alt+F11", "<Shift><Alt>F11"},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+Q", std::nullopt},
      {"", std::nullopt},
      {"Ctrl++S", std::nullopt},
      {"CmdOrCtrl+Pause", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gtk_accelerator(c.in), c.out) << c.in;
}

TEST(PopoverOrigin, CentredBelowTheIconAndKeptOnScreen) {
  struct Case {
    TrayIconRect icon;
    std::optional<TrayIconRect> workarea;
    std::pair<int, int> at;
  };
  TrayIconRect screen{0, 0, 1920, 1080};
  TrayIconRect below_top_panel{0, 30, 1920, 1050};
  std::vector<Case> cases = {
      {{1000, 0, 45, 30}, std::nullopt, {1022 - 190, 0}},  // halves rounded toward zero
      {{1000, 10, 0, 0}, below_top_panel, {810, 30}},      // a click point under a top panel
      {{1900, 10, 0, 0}, screen, {1920 - 380, 10}},        // right edge
      {{5, 10, 0, 0}, screen, {0, 10}},                    // left edge
      {{1000, 1070, 0, 0}, screen, {810, 1080 - 640}},     // a panel at the bottom
  };
  for (const auto& c : cases) EXPECT_EQ(popover_origin(c.icon, 380, 640, c.workarea), c.at);
}

TEST(TrayIcon, NineDotsOfAlphaOnly) {
  auto rgba = main_tray_icon_image();
  ASSERT_EQ(rgba.size(), 44u * 44u * 4u);
  auto alpha = [&](int x, int y) { return rgba[static_cast<std::size_t>((y * 44 + x) * 4 + 3)]; };
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    EXPECT_EQ(rgba[i] | rgba[i + 1] | rgba[i + 2], 0);
  EXPECT_EQ(alpha(8, 8), 255);
  EXPECT_EQ(alpha(14, 14), 0);    // between dots
  EXPECT_EQ(alpha(34, 34), 255);  // the big dot
  EXPECT_EQ(alpha(32, 32), 255);
  EXPECT_EQ(alpha(0, 0), 0);
}

TEST(PageBridgeText, EnvelopesEventsAndMessages) {
  EXPECT_EQ(webkit_envelope(true, "{\"a\":1}"), "{\"ok\":true,\"value\":{\"a\":1}}");
  EXPECT_EQ(webkit_envelope(true, ""), "{\"ok\":true,\"value\":null}");
  EXPECT_EQ(webkit_envelope(false, "Say \"no\""), "{\"ok\":false,\"error\":\"Say \\\"no\\\"\"}");
  EXPECT_EQ(webkit_event_script("menu", "\"go:cpu\""),
            "window.__BREVOLIN_EMIT__&&window.__BREVOLIN_EMIT__(\"menu\",\"go:cpu\");");
  // A hostile event name stays a string literal.
  EXPECT_EQ(webkit_event_script("a\");x(\"", "null"),
            "window.__BREVOLIN_EMIT__&&window.__BREVOLIN_EMIT__(\"a\\\");x(\\\"\",null);");

  // An answer's call id and envelope stay string literals, whatever they hold.
  EXPECT_EQ(webkit_answer_script("k3_7", "{\"ok\":true,\"value\":\"\\\");x(\"}"),
            "window.__BREVOLIN_ANSWER__&&window.__BREVOLIN_ANSWER__(\"k3_7\","
            "\"{\\\"ok\\\":true,\\\"value\\\":\\\"\\\\\\\");x(\\\"}\");");

  struct Case {
    const char* text;
    bool parsed;
    const char* id;
    const char* command;
    const char* args;
  };
  for (const Case& c : {
           Case{"k3_7\nsnooze_insight\n{\"id\":\"x\\ny\"}", true, "k3_7", "snooze_insight",
                "{\"id\":\"x\\ny\"}"},
           Case{"a-1\nframe\n", true, "a-1", "frame", "{}"},
           Case{"a1\nframe", true, "a1", "", ""},       // answered as not understood
           Case{"a1\n\n{}", true, "a1", "", ""},        // no command name
           Case{"frame\n{}", true, "frame", "", ""},    // an old-style message has no call id
           Case{"\nframe\n{}", false, "", "", ""},      // empty id
           Case{"a\"b\nframe\n{}", false, "", "", ""},  // an id the answer could not carry
           Case{"frame", false, "", "", ""},
       }) {
    auto m = parse_page_message(c.text);
    ASSERT_EQ(m.has_value(), c.parsed) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->call_id, c.id) << c.text;
    EXPECT_EQ(m->command, c.command) << c.text;
    EXPECT_EQ(m->args, c.args) << c.text;
  }
  EXPECT_FALSE(parse_page_message(std::string(65, 'a') + "\nframe\n{}"));
  EXPECT_NE(webkit_internals_script("main").find("label:\"main\""), std::string::npos);
}

}  // namespace
}  // namespace brevolin
