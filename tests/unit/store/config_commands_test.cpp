#include "store/config_commands.h"

#include <gtest/gtest.h>

#include "store/config_file.h"
#include "store/config_json.h"
#include "support/temp_dir.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

using testing::TempDir;

struct Fixture {
  TempDir home;
  std::mutex inner;
  Config stored;
  std::shared_ptr<bool> login = std::make_shared<bool>(false);
  int switches = 0;
  std::optional<std::string> login_failure;

  ConfigPlace place() {
    LoginItem item;
    item.read_status = [this] { return *login; };
    item.set_launch_at_login = [this](bool on) -> std::optional<std::string> {
      ++switches;
      if (login_failure) return login_failure;
      *login = on;
      return std::nullopt;
    };
    return config_place(home.path + "/dir", item, inner, stored);
  }
  Answer set(const std::string& args_json) {
    return set_config(place(), *json::parse(args_json).value);
  }
};

TEST(GetConfig, AnswersTheFileWithTheLoginItemStatus) {
  Fixture f;
  *f.login = true;
  auto r = get_config(f.place());
  ASSERT_TRUE(r.ok);
  Config want;
  want.launchAtLogin = true;
  EXPECT_EQ(r.body, serialize_config(want));
  EXPECT_FALSE(f.home.exists("dir"));

  Config saved;
  saved.launchAtLogin = true;
  saved.theme = "light";
  ASSERT_FALSE(save_config(f.home.path + "/dir", saved));
  *f.login = false;
  r = get_config(f.place());
  EXPECT_EQ(read_config_text(r.body)->launchAtLogin, false);
  EXPECT_EQ(read_config_text(r.body)->theme, "light");
  EXPECT_EQ(load_config(f.home.path + "/dir").launchAtLogin, true);
}

TEST(SetConfig, RefusesAMissingOrFaultyRecord) {
  Fixture f;
  f.stored.theme = "kept";
  auto r = f.set("{}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `config` for command `set_config`: command set_config missing required "
            "key config");
  r = f.set(R"({"config":{"fastSecs":1.5}})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `config` for command `set_config`: invalid type: floating point `1.5`, "
            "expected u64");
  r = f.set(R"({"config":"x"})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.stored.theme, "kept");
  EXPECT_FALSE(f.home.exists("dir"));
}

TEST(SetConfig, NormalisesSavesAndStores) {
  Fixture f;
  auto r = f.set(R"({"config":{"fastSecs":0,"theme":"dark","onboarded":true}})");
  ASSERT_TRUE(r.ok) << r.body;
  Config want;
  want.fastSecs = 1;
  want.theme = "dark";
  want.onboarded = true;
  EXPECT_EQ(r.body, serialize_config(want));
  EXPECT_EQ(f.stored, want);
  EXPECT_EQ(load_config(f.home.path + "/dir"), want);
  EXPECT_EQ(f.switches, 0);

  // A record without `onboarded` stores false again.
  ASSERT_TRUE(f.set(R"({"config":{}})").ok);
  EXPECT_FALSE(f.stored.onboarded);
}

TEST(SetConfig, SwitchesTheLoginItemOnlyWhenItDiffers) {
  Fixture f;
  ASSERT_TRUE(f.set(R"({"config":{"launchAtLogin":true}})").ok);
  EXPECT_EQ(f.switches, 1);
  EXPECT_TRUE(*f.login);
  ASSERT_TRUE(f.set(R"({"config":{"launchAtLogin":true}})").ok);
  EXPECT_EQ(f.switches, 1);

  f.login_failure = "Opening at login works in the installed app, not a development build.";
  f.stored.theme = "before";
  auto r = f.set(R"({"config":{"launchAtLogin":false,"theme":"after"}})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Opening at login works in the installed app, not a development build.");
  EXPECT_EQ(f.stored.theme, "before");
  EXPECT_TRUE(load_config(f.home.path + "/dir").launchAtLogin);
}

TEST(SetConfig, SaveFailureLeavesTheStoredCopy) {
  Fixture f;
  f.home.write("dir", "not a folder");
  f.stored.theme = "before";
  auto r = f.set(R"({"config":{"theme":"after"}})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Not a directory (os error 20)");
  EXPECT_EQ(f.stored.theme, "before");
}

TEST(SetConfig, KeepsSnoozesTheStaleCopyOfThePageLacks) {
  Fixture f;
  const std::uint64_t later = wall_clock_ms() + 3'600'000;
  f.stored.snoozed = {{"a", later}, {"b", later}};
  auto r = f.set(R"({"config":{"snoozed":{"b":)" + std::to_string(later + 5) + R"(,"c":)" +
                 std::to_string(later) + R"(,"old":1}}})");
  ASSERT_TRUE(r.ok);
  std::map<std::string, std::uint64_t> want{{"a", later}, {"b", later + 5}, {"c", later}};
  EXPECT_EQ(f.stored.snoozed, want);
  EXPECT_EQ(load_config(f.home.path + "/dir").snoozed, want);
}

TEST(SnoozeInsight, LengthsAndTheBrokenFileCase) {
  struct Case {
    std::uint64_t hours, want_hours;
  };
  for (auto c : std::initializer_list<Case>{{0, 1}, {24, 24}, {720, 720}, {10000, 720}}) {
    Fixture f;
    std::filesystem::create_directory(f.home.file("dir"));
    f.home.write("dir/config.json", R"({"theme":"dark","theme":"dark"})");
    const std::uint64_t before = wall_clock_ms();
    auto r = snooze_insight(f.place(), "group-cpu:x", c.hours);
    const std::uint64_t after = wall_clock_ms();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, "null");
    Config want = default_config();
    ASSERT_EQ(f.stored.snoozed.size(), 1u);
    const std::uint64_t until = f.stored.snoozed.at("group-cpu:x");
    EXPECT_GE(until, before + c.want_hours * 3'600'000);
    EXPECT_LE(until, after + c.want_hours * 3'600'000);
    want.snoozed = f.stored.snoozed;
    EXPECT_EQ(f.stored, want);
    EXPECT_EQ(load_config(f.home.path + "/dir"), want);
  }
}

}  // namespace
}  // namespace brevolin
