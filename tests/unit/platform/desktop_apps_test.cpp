#include "platform/desktop_apps.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

const std::string kRoot = std::string(BREVOLIN_FIXTURES) + "/desktop_apps";

DesktopApps fixture_apps() {
  return read_desktop_apps({kRoot + "/home/applications", kRoot + "/usr/applications"});
}

TEST(DesktopEntry, ReadsTheMainGroupOnly) {
  const DesktopEntry e = parse_desktop_entry(
      "[Desktop Action x]\nName=Action\n[Desktop Entry]\n  Name = A\\sB\\\\C  \nName[fr]=F\n"
      "Icon=app\nHidden=false\nName=Second\n");
  EXPECT_EQ(e.name, "A B\\C");
  EXPECT_EQ(e.icon, "app");
  EXPECT_FALSE(e.hidden);
  EXPECT_TRUE(parse_desktop_entry("[Desktop Entry]\r\nHidden=true\r\n").hidden);
  EXPECT_EQ(parse_desktop_entry("Name=outside any group\n").name, std::nullopt);
  EXPECT_EQ(parse_desktop_entry("").name, std::nullopt);
}

TEST(DesktopApps, EarlierFoldersWinAndHiddenEntriesMask) {
  const DesktopApps apps = fixture_apps();
  ASSERT_TRUE(apps.by_id.contains("mine"));
  EXPECT_EQ(apps.by_id.at("mine").name, "My App");
  EXPECT_EQ(apps.by_id.at("mine").path, kRoot + "/home/applications/mine.desktop");
  EXPECT_FALSE(apps.by_id.contains("masked"));
  EXPECT_EQ(apps.by_id.at("nameless").name, "nameless");
  EXPECT_EQ(apps.by_id.at("kde4-kate").name, "Kate");
  EXPECT_EQ(apps.by_id.at("firefox-esr").name, "Firefox ESR");
  EXPECT_EQ(apps.by_id.at("org.gnome.Terminal").icon, "org.gnome.Terminal");
  EXPECT_EQ(apps.by_id.size(), 5u);
  EXPECT_TRUE(read_desktop_apps({kRoot + "/missing"}).by_id.empty());
}

// The programs the entries start: a browser the program's opener starts is that app's.
TEST(DesktopApps, TheProgramsTheyStart) {
  EXPECT_EQ(fixture_apps().programs,
            (std::unordered_set<std::string>{"gnome-terminal", "firefox-esr", "x"}));
  struct Case {
    const char* exec;
    std::optional<std::string> name;
  } cases[] = {
      {"/usr/bin/chromium %U", "chromium"},
      {"env GDK_BACKEND=x11 /opt/app/bin/app --new", "app"},
      {"\"/opt/My App/run\" %F", "run"},
      {"'/opt/tool' %F", "tool"},
      {"   ", std::nullopt},
      {"/opt/dir/ x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(exec_program_name(c.exec), c.name) << c.exec;
}

TEST(DesktopApps, AppUnitsNameTheirApp) {
  const DesktopApps apps = fixture_apps();
  struct Case {
    const char* cgroup;
    const char* app;  // nullptr: none
  } cases[] = {
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-gnome-firefox\\x2desr-4242.scope",
       "Firefox ESR"},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox-esr-4242.scope",
       "Firefox ESR"},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-org.gnome.Terminal.slice/vte-spawn-0b1c.scope",
       "Terminal"},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-dbus\\x2d:1.2\\x2dorg.gnome.Terminal@0.service",
       nullptr},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-kde4\\x2dkate@a1b2.service",
       "Kate"},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-mine-77.scope",
       "My App"},
      {"/user.slice/user-1000.slice/session-3.scope", nullptr},
      {"/system.slice/cron.service", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cgroup);
    const DesktopApp* app = desktop_app_of(apps, c.cgroup);
    if (c.app == nullptr) {
      EXPECT_EQ(app, nullptr);
    } else {
      ASSERT_NE(app, nullptr);
      EXPECT_EQ(app->name, c.app);
    }
  }
}

TEST(DesktopApps, CandidatesTryEverySplitInnermostFirst) {
  EXPECT_EQ(app_unit_candidates("/a/app-gnome-org.x.Y-12.scope"),
            (std::vector<std::string>{"gnome-org.x.Y", "org.x.Y"}));
  EXPECT_EQ(app_unit_candidates("/app-outer.slice/app-kde-inner@x.service"),
            (std::vector<std::string>{"kde-inner", "inner", "outer"}));
  EXPECT_TRUE(app_unit_candidates("/user.slice/app.slice/pipewire.service").empty());
}

TEST(DesktopApps, SystemControlGroups) {
  const std::vector<std::string> system{"system.slice", "init.scope"};
  EXPECT_TRUE(in_system_cgroup("/system.slice/cron.service", system));
  EXPECT_TRUE(in_system_cgroup("/init.scope", system));
  EXPECT_TRUE(in_system_cgroup("/user.slice/user-1000.slice/user@1000.service/init.scope", system));
  EXPECT_FALSE(in_system_cgroup("/user.slice/user-1000.slice/session-2.scope", system));
  EXPECT_FALSE(in_system_cgroup("/system.slicex/a", system));
}

}  // namespace
}  // namespace brevolin
