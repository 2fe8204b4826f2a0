/*
 * Tests get_config, set_config and snooze_insight on a ConfigPlace built over a temporary
 * directory, a stored Config with its mutex, and a fake login item. set_config parses the record
 * and merges it over the base, either whole or only for the named keys. It then normalises the
 * result, switches the login item only when it differs, saves, updates the stored copy and
 * announces the stored text. A failed step leaves the stored copy as it was, and a refused call
 * announces nothing.
 */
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
  // The system's login status as the fake item reports it, read by read_status and written only by
  // a successful switch.
  std::shared_ptr<bool> login = std::make_shared<bool>(false);
  // Counts every call to set_launch_at_login, failed ones included.
  int switches = 0;
  // When set, every switch returns this text and leaves the login status unchanged.
  std::optional<std::string> login_failure;
  std::vector<std::string> announced;

  // A fresh place on each call, pointing at home/dir, a directory that only a save creates.
  ConfigPlace place() {
    LoginItem item;
    // Reads the flag through this, so a test can change it between calls.
    item.read_status = [this] { return *login; };
    item.set_launch_at_login = [this](bool on) -> std::optional<std::string> {
      ++switches;
      if (login_failure) return login_failure;
      *login = on;
      return std::nullopt;
    };
    ConfigPlace p = config_place(home.path + "/dir", item, inner, stored);
    // Collects every announced text in order, so tests can check who was told what.
    p.announce = [this](const std::string& c) { announced.push_back(c); };
    return p;
  }
  Answer set(const std::string& args_json) {
    // Assumes args_json parses and passes its root value as the command's arguments.
    return set_config(place(), *json::parse(args_json).value);
  }
};

TEST(GetConfig, AnswersTheFileWithTheLoginItemStatus) {
  Fixture f;
  *f.login = true;
  // Without a file, the answer is the defaults with launchAtLogin taken from the login item, and
  // no directory is created.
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
  // The file says true but the item says false. The answer follows the item, and the file itself
  // keeps true.
  r = get_config(f.place());
  EXPECT_EQ(read_config_text(r.body)->launchAtLogin, false);
  EXPECT_EQ(read_config_text(r.body)->theme, "light");
  EXPECT_EQ(load_config(f.home.path + "/dir").launchAtLogin, true);
}

TEST(SetConfig, RefusesAMissingOrFaultyRecord) {
  Fixture f;
  f.stored.theme = "kept";
  // A missing config key is refused with a message naming both the argument and the command.
  auto r = f.set("{}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `config` for command `set_config`: command set_config missing required "
            "key config");
  // fastSecs must be an unsigned integer, so a decimal is refused with its type named.
  r = f.set(R"({"config":{"fastSecs":1.5}})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `config` for command `set_config`: invalid type: floating point `1.5`, "
            "expected u64");
  // A string in place of the record is refused as well. None of the three refusals touches the
  // stored copy or the disk.
  r = f.set(R"({"config":"x"})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.stored.theme, "kept");
  EXPECT_FALSE(f.home.exists("dir"));
}

TEST(SetConfig, NormalisesSavesAndStores) {
  Fixture f;
  // fastSecs 0 is raised to 1. The answer, the stored copy and the file all hold the normalised
  // form, and no switch is made because false matches the item.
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
  // The first set switches once. The second finds the item already on and does not call it again.
  ASSERT_TRUE(f.set(R"({"config":{"launchAtLogin":true}})").ok);
  EXPECT_EQ(f.switches, 1);
  EXPECT_TRUE(*f.login);
  ASSERT_TRUE(f.set(R"({"config":{"launchAtLogin":true}})").ok);
  EXPECT_EQ(f.switches, 1);

  f.login_failure = "Opening at login works in the installed app, not a development build.";
  f.stored.theme = "before";
  // The switch fails, so the whole set is refused with the item's text. The stored theme and the
  // file's launchAtLogin both stay as they were.
  auto r = f.set(R"({"config":{"launchAtLogin":false,"theme":"after"}})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Opening at login works in the installed app, not a development build.");
  EXPECT_EQ(f.stored.theme, "before");
  EXPECT_TRUE(load_config(f.home.path + "/dir").launchAtLogin);
}

TEST(SetConfig, SaveFailureLeavesTheStoredCopy) {
  Fixture f;
  // A plain file sits where the directory should be, so the save fails and the stored copy keeps
  // its old theme.
  f.home.write("dir", "not a folder");
  f.stored.theme = "before";
  auto r = f.set(R"({"config":{"theme":"after"}})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Not a directory (os error 20)");
  EXPECT_EQ(f.stored.theme, "before");
}

TEST(SetConfig, KeepsSnoozesTheStaleCopyOfThePageLacks) {
  Fixture f;
  // One hour ahead, so no snooze here expires while it is normalised.
  const std::uint64_t later = wall_clock_ms() + 3'600'000;
  f.stored.snoozed = {{"a", later}, {"b", later}};
  // The page's snoozes are laid over the stored ones. a stays from the stored copy, b takes
  // later+5, c is added, and old is dropped because its time 1 has passed.
  auto r = f.set(R"({"config":{"snoozed":{"b":)" + std::to_string(later + 5) + R"(,"c":)" +
                 std::to_string(later) + R"(,"old":1}}})");
  ASSERT_TRUE(r.ok);
  std::map<std::string, std::uint64_t> want{{"a", later}, {"b", later + 5}, {"c", later}};
  EXPECT_EQ(f.stored.snoozed, want);
  EXPECT_EQ(load_config(f.home.path + "/dir").snoozed, want);
}

TEST(SetConfig, TakesOnlyTheChangedKeysOverTheStoredSettings) {
  Fixture f;
  f.stored.onboarded = true;
  // Two windows that loaded the same settings: one picks Light, the other °F a second later,
  // each sending its own copy, in which the other's change is still missing.
  auto a = f.set(R"({"config":{"theme":"light","onboarded":true},"keys":["theme"]})");
  ASSERT_TRUE(a.ok) << a.body;
  // Only temperatureUnit is taken here. The stale theme and the launchAtLogin true are ignored,
  // and so is the unknown key name.
  auto b = f.set(
      R"({"config":{"theme":"system","temperatureUnit":"f","launchAtLogin":true,"onboarded":true},)"
      R"("keys":["temperatureUnit","noSuchKey"]})");
  ASSERT_TRUE(b.ok) << b.body;
  Config want;
  want.onboarded = true;
  want.theme = "light";
  want.temperatureUnit = "f";
  EXPECT_EQ(f.stored, want);
  EXPECT_EQ(b.body, serialize_config(want));
  EXPECT_EQ(load_config(f.home.path + "/dir"), want);
  EXPECT_EQ(f.switches, 0);  // the stale launchAtLogin was not among the keys
  // Every change is told to every window, as stored.
  EXPECT_EQ(f.announced, (std::vector<std::string>{a.body, b.body}));

  // The login item as the system has it is the base, not the stored copy's.
  *f.login = true;
  // Only textSize is merged, yet the stored launchAtLogin becomes true. The base uses the item's
  // status, and no switch is made because the two agree.
  ASSERT_TRUE(f.set(R"({"config":{"textSize":"130"},"keys":["textSize"]})").ok);
  EXPECT_TRUE(f.stored.launchAtLogin);
  EXPECT_EQ(f.switches, 0);

  // keys must be an array, so a single string is refused.
  auto r = f.set(R"({"config":{},"keys":"theme"})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `keys` for command `set_config`: invalid type: string "
            "\"theme\", expected a sequence");
  EXPECT_EQ(f.announced.size(), 3u);  // a refused save tells nobody
}

TEST(SetConfig, ANamedKeyTheRecordLacksKeepsItsStoredValue) {
  Fixture f;
  f.stored.fastSecs = 7;
  // fastSecs is named but absent from the record, so it keeps its stored 7 rather than the
  // default.
  auto r = f.set(R"({"config":{"theme":"light"},"keys":["theme","fastSecs"]})");
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(f.stored.theme, "light");
  EXPECT_EQ(f.stored.fastSecs, 7u);
  EXPECT_EQ(load_config(f.home.path + "/dir").fastSecs, 7u);
  // The array form lacks the keys past its end.
  f.stored.idleSecs = 8;
  // The array ends at its sixth field, fastSecs, which takes 3. idleSecs is named but lies past
  // the end, so it keeps its stored 8.
  r = f.set(R"({"config":[false,true,["cpu"],false,"both",3],"keys":["fastSecs","idleSecs"]})");
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(f.stored.fastSecs, 3u);
  EXPECT_EQ(f.stored.idleSecs, 8u);
}

TEST(SnoozeInsight, TellsEveryWindow) {
  Fixture f;
  // A snooze announces the stored text, and the announced text carries the same snoozes as the
  // stored copy.
  ASSERT_TRUE(snooze_insight(f.place(), "x", 1).ok);
  ASSERT_EQ(f.announced.size(), 1u);
  EXPECT_EQ(read_config_text(f.announced[0])->snoozed, f.stored.snoozed);
}

TEST(SnoozeInsight, LengthsAndTheBrokenFileCase) {
  struct Case {
    std::uint64_t hours, want_hours;
  };
  // Hours are clamped to 1 through 720, so 0 becomes 1 and 10000 becomes 720.
  for (auto c : std::initializer_list<Case>{{0, 1}, {24, 24}, {720, 720}, {10000, 720}}) {
    Fixture f;
    std::filesystem::create_directory(f.home.file("dir"));
    // A repeated key makes the file unreadable, so the snooze starts from the defaults, and the
    // save replaces the file.
    f.home.write("dir/config.json", R"({"theme":"dark","theme":"dark"})");
    const std::uint64_t before = wall_clock_ms();
    auto r = snooze_insight(f.place(), "group-cpu:x", c.hours);
    const std::uint64_t after = wall_clock_ms();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, "null");
    Config want = default_config();
    ASSERT_EQ(f.stored.snoozed.size(), 1u);
    const std::uint64_t until = f.stored.snoozed.at("group-cpu:x");
    // The end time is now plus the clamped hours in milliseconds, bounded by clock reads taken
    // before and after the call.
    EXPECT_GE(until, before + c.want_hours * 3'600'000);
    EXPECT_LE(until, after + c.want_hours * 3'600'000);
    want.snoozed = f.stored.snoozed;
    EXPECT_EQ(f.stored, want);
    EXPECT_EQ(load_config(f.home.path + "/dir"), want);
  }
}

}  // namespace
}  // namespace brevolin
