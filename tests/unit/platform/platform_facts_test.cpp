/*
 * Checks how platform facts are read from an etc root. parse_login_defs_number picks a named
 * number out of login.defs text, and read_platform_facts fills a PlatformFacts from a fixture
 * tree, falling back to fixed defaults when the root cannot be read. os-release's NAME and LOGO
 * become the OS name and an icon path, and the icon path is set only when the logo is found in an
 * icon theme under the home root.
 */
#include "platform/platform_facts.h"

#include <gtest/gtest.h>

#include "fixture_roots.h"

namespace brevolin {
namespace {

TEST(LoginDefs, UidRange) {
  const auto uid_min = [](std::string_view text) {
    return parse_login_defs_number(text, "UID_MIN");
  };
  // The commented-out line is skipped, and any mix of tabs and spaces may sit between the key and
  // its value.
  EXPECT_EQ(uid_min("# UID_MIN 5\nUID_MIN\t\t 1000\nUID_MAX 60000\n"), 1000u);
  // When the key appears twice, the later value wins: 2000, not 500.
  EXPECT_EQ(uid_min("UID_MIN 500\nUID_MIN 2000\n"), 2000u);
  // Keys must match whole, so neither UID_MINX nor SYS_UID_MIN is taken for UID_MIN.
  EXPECT_EQ(uid_min("UID_MINX 5\nSYS_UID_MIN 100\n"), std::nullopt);
  EXPECT_EQ(uid_min("UID_MIN abc\n"), std::nullopt);
  EXPECT_EQ(uid_min(""), std::nullopt);
  // A trailing carriage return after the value is tolerated, so UID_MAX still reads as 60000.
  EXPECT_EQ(parse_login_defs_number("UID_MIN 1000\nUID_MAX\t60000\r\nSYS_UID_MAX 999\n", "UID_MAX"),
            60000u);
}

TEST(LoginDefs, ReadsTheEtcRoot) {
  Roots r;
  r.etc = BREVOLIN_FIXTURES "/proctable/etc";
  EXPECT_EQ(read_platform_facts(r).first_human_uid, 1500u);
  EXPECT_EQ(read_platform_facts(r).last_human_uid, 60000u);  // shadow-utils' default
  // With an etc root that cannot be read, every field takes its built-in default.
  r.etc = "/nonexistent";
  const PlatformFacts f = read_platform_facts(r);
  EXPECT_EQ(f.first_human_uid, 1000u);
  EXPECT_EQ(f.last_human_uid, 60000u);
  EXPECT_EQ(f.nobody_uid, 65534u);
  EXPECT_EQ(f.system_cgroups, (std::vector<std::string>{"system.slice", "init.scope"}));
  EXPECT_EQ(f.os_name, "Linux");
  EXPECT_EQ(f.os_icon, std::nullopt);
}

// The OS is named and pictured as os-release says: NAME, and LOGO found in the icon themes.
TEST(OsRelease, NameAndLogo) {
  // Only this one icon exists in the tree, under the home root's .icons hicolor theme, so only a
  // LOGO that resolves to it gives a path.
  const testing::ScratchTree tree("os_release");
  tree.put("home/.icons/hicolor/48x48/apps/fedora-logo-icon.png", "png");
  Roots r;
  r.etc = tree.str() + "/etc";
  r.home = tree.str() + "/home";
  // The last case has an empty NAME, which falls back to "Linux", and a LOGO made of path segments
  // that is not looked up even though the file exists at that relative path.
  struct Case {
    const char* os_release;
    const char* name;
    std::optional<std::string> icon;
  } cases[] = {
      {"NAME=\"Fedora Linux\"\nLOGO=fedora-logo-icon\n", "Fedora Linux",
       tree.str() + "/home/.icons/hicolor/48x48/apps/fedora-logo-icon.png"},
      {"NAME=\"Debian GNU/Linux\"\nID=debian\n", "Debian GNU/Linux", std::nullopt},
      {"NAME=Arch\nLOGO=archlinux-logo\n", "Arch", std::nullopt},  // not in any theme
      {"NAME=\"\"\nLOGO=../../home/.icons/hicolor/48x48/apps/fedora-logo-icon\n", "Linux",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case overwrites etc/os-release in the same tree before the facts are read again.
    tree.put("etc/os-release", c.os_release);
    const PlatformFacts f = read_platform_facts(r);
    EXPECT_EQ(f.os_name, c.name) << c.os_release;
    EXPECT_EQ(f.os_icon, c.icon) << c.os_release;
  }
}

}  // namespace
}  // namespace brevolin
