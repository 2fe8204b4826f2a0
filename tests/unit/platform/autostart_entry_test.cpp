#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

TEST(LoginItem, ExecQuoting) {
  auto text = autostart_entry_text("/opt/my apps/100%/\"b\"$x`y`\\z/brevolin", "app");
  ASSERT_TRUE(text);
  EXPECT_NE(
      text->find(
          "Exec=\"/opt/my apps/100%%/\\\\\"b\\\\\"\\\\$x\\\\`y\\\\`\\\\\\\\z/brevolin\" --login\n"),
      std::string::npos)
      << *text;
  EXPECT_EQ(text->rfind("[Desktop Entry]\nType=Application\nName=Brevolin\n", 0), 0u);
  EXPECT_FALSE(autostart_entry_text("/opt/a\nb/brevolin", "app"));
}

// The session's list of startup programs shows the entry with the program's icon and comment;
// the icon goes by name only where the desktop looks for it.
TEST(LoginItem, IconAndComment) {
  auto text = autostart_entry_text("/home/u/.local/bin/brevolin", "app.brevolin.desktop");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nComment=See what your computer is doing from the status bar\n"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("\nIcon=app.brevolin.desktop\n"), std::string::npos) << *text;
  EXPECT_NE(autostart_entry_text("/b", "/opt/a\\b/x.png")->find("\nIcon=/opt/a\\\\b/x.png\n"),
            std::string::npos);

  const std::vector<std::string> defaults = {"/home/u/.local/share", "/usr/local/share",
                                             "/usr/share"};
  EXPECT_EQ(autostart_entry_icon("/home/u/.local", defaults), "app.brevolin.desktop");
  EXPECT_EQ(autostart_entry_icon("/usr/local/", defaults), "app.brevolin.desktop");
  EXPECT_EQ(autostart_entry_icon("/opt/brevolin", defaults),
            "/opt/brevolin/share/icons/hicolor/48x48/apps/app.brevolin.desktop.png");
  EXPECT_EQ(autostart_entry_icon("/opt/brevolin", {"/opt/brevolin/share/"}),
            "app.brevolin.desktop");
}

TEST(LoginItem, EnabledState) {
  EXPECT_TRUE(autostart_entry_enabled(*autostart_entry_text("/usr/bin/brevolin", "app")));
  EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nHidden=true\n"));
  EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"));
  EXPECT_TRUE(autostart_entry_enabled("[Desktop Entry]\n[Other]\nHidden=true\n"));
  EXPECT_FALSE(autostart_entry_enabled("garbage"));
}

TEST(LoginItem, DevelopmentBuildCannotSwitch) {
  // The test binary runs from the build tree, never from the install prefix.
  ASSERT_FALSE(current_app_bundle());
  for (bool on : {true, false})
    EXPECT_EQ(set_launch_at_login(on),
              "Opening at login works in the installed app, not a development build.");
  // Said before anyone tries, so the switch can be shown off with its reason.
  EXPECT_EQ(launch_at_login_unavailable(),
            "Opening at login works in the installed app, not a development build.");
}

}  // namespace
}  // namespace brevolin
