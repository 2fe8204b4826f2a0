#include "platform/platform_facts.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

TEST(LoginDefs, UidMin) {
  EXPECT_EQ(parse_login_defs_uid_min("# UID_MIN 5\nUID_MIN\t\t 1000\nUID_MAX 60000\n"), 1000u);
  EXPECT_EQ(parse_login_defs_uid_min("UID_MIN 500\nUID_MIN 2000\n"), 2000u);
  EXPECT_EQ(parse_login_defs_uid_min("UID_MINX 5\nSYS_UID_MIN 100\n"), std::nullopt);
  EXPECT_EQ(parse_login_defs_uid_min("UID_MIN abc\n"), std::nullopt);
  EXPECT_EQ(parse_login_defs_uid_min(""), std::nullopt);
}

TEST(LoginDefs, ReadsTheEtcRoot) {
  Roots r;
  r.etc = BREVOLIN_FIXTURES "/proctable/etc";
  EXPECT_EQ(read_platform_facts(r).first_human_uid, 1500u);
  r.etc = "/nonexistent";
  const PlatformFacts f = read_platform_facts(r);
  EXPECT_EQ(f.first_human_uid, 1000u);
  EXPECT_EQ(f.system_cgroups, (std::vector<std::string>{"system.slice", "init.scope"}));
}

}  // namespace
}  // namespace brevolin
