/*
 * Tests the config file's JSON form and its storage. It covers the exact compact and pretty texts,
 * and a reader that falls back to the defaults for the whole file on any fault. That reader still
 * accepts unknown keys, missing keys and a shorter positional array. It also covers save_config,
 * which writes through a temporary file with owner-only modes. Loading normalises what it reads,
 * so out-of-range numbers come back clamped rather than refused.
 */
#include "store/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/config_json.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// The defaults in their fixed key order, with float fields always carrying a decimal point and
// snoozed last.
constexpr const char* kDefaultCompact =
    R"({"launchAtLogin":false,"notifications":true,"menuBar":["cpu","memory"],"menuBarSeparate":false,)"
    R"("menuBarStyle":"both","fastSecs":2,"idleSecs":5,"cpuScale":"mac","networkUnit":"bytes",)"
    R"("temperatureUnit":"c","theme":"system","textSize":"auto","hiddenScreens":[],"pulseTiles":["cpu",)"
    R"("memory","disk","network","gpu","power","thermals","accessories"],"cpuHogPercent":80.0,)"
    R"("cpuHogMinutes":10,"memoryGrowthGb":1.0,"diskBurstGb":5.0,"networkBurstGb":2.0,"idleDevHours":2,)"
    R"("staleHours":4,"abandonedHours":24,"onboarded":false,"seenVersion":"","snoozed":{}})";

TEST(ConfigJson, CompactAnswerOfTheDefaults) {
  EXPECT_EQ(serialize_config(default_config()), kDefaultCompact);
}

TEST(ConfigJson, FileLayout) {
  Config c;
  c.menuBar = {"cpu"};
  c.memoryGrowthGb = 0.25f;
  // The quotes in this string are escaped, showing up as backslashes in the expected text.
  c.seenVersion = "1.2 \"b\"";
  c.snoozed = {{"a", 5}, {"b", 6}};
  EXPECT_EQ(serialize_config_pretty(c),
            "{\n"
            "  \"launchAtLogin\": false,\n"
            "  \"notifications\": true,\n"
            "  \"menuBar\": [\n"
            "    \"cpu\"\n"
            "  ],\n"
            "  \"menuBarSeparate\": false,\n"
            "  \"menuBarStyle\": \"both\",\n"
            "  \"fastSecs\": 2,\n"
            "  \"idleSecs\": 5,\n"
            "  \"cpuScale\": \"mac\",\n"
            "  \"networkUnit\": \"bytes\",\n"
            "  \"temperatureUnit\": \"c\",\n"
            "  \"theme\": \"system\",\n"
            "  \"textSize\": \"auto\",\n"
            "  \"hiddenScreens\": [],\n"
            "  \"pulseTiles\": [\n"
            "    \"cpu\",\n"
            "    \"memory\",\n"
            "    \"disk\",\n"
            "    \"network\",\n"
            "    \"gpu\",\n"
            "    \"power\",\n"
            "    \"thermals\",\n"
            "    \"accessories\"\n"
            "  ],\n"
            "  \"cpuHogPercent\": 80.0,\n"
            "  \"cpuHogMinutes\": 10,\n"
            "  \"memoryGrowthGb\": 0.25,\n"
            "  \"diskBurstGb\": 5.0,\n"
            "  \"networkBurstGb\": 2.0,\n"
            "  \"idleDevHours\": 2,\n"
            "  \"staleHours\": 4,\n"
            "  \"abandonedHours\": 24,\n"
            "  \"onboarded\": false,\n"
            "  \"seenVersion\": \"1.2 \\\"b\\\"\",\n"
            "  \"snoozed\": {\n"
            "    \"a\": 5,\n"
            "    \"b\": 6\n"
            "  }\n"
            "}");
  // The pretty text reads back to an equal Config, so the layout carries every field.
  EXPECT_EQ(read_config_text(serialize_config_pretty(c)), c);
}

// Each of these files reads as the defaults for every key.
TEST(ConfigJson, FaultyFilesFallBackWhole) {
  // Faults include non-integer forms in integer fields, null, a repeated key, overflow of 32- and
  // 64-bit fields, and wrong element or value types. Also faulty are trailing text or a second
  // object, bytes before the brace, a stray byte in a string, invalid text, and an array one field
  // longer than a Config.
  for (std::string text : std::initializer_list<std::string>{
           "",
           "null",
           "true",
           "5",
           "\"x\"",
           R"({"fastSecs":2.5,"theme":"dark"})",
           R"({"fastSecs":-1,"theme":"dark"})",
           R"({"fastSecs":2e0,"theme":"dark"})",
           R"({"fastSecs":-0,"theme":"dark"})",
           R"({"theme":null})",
           R"({"theme":"dark","theme":"light"})",
           R"({"cpuHogMinutes":4294967296})",
           R"({"fastSecs":18446744073709551616})",
           R"({"menuBar":["cpu",1]})",
           R"({"menuBar":"cpu"})",
           R"({"notifications":0})",
           R"({"snoozed":{"a":-1}})",
           R"({"snoozed":[]})",
           R"({"theme":"dark"} x)",
           "\xEF\xBB\xBF{\"theme\":\"dark\"}",
           R"({"theme":"dark"}{})",
           R"({"theme":"da)"
           "\xFF"
           R"(rk"})",
           "[" + std::string(25, 'x') + "]",
           R"([true,false,["fan"],false,"both",2,5,"mac","bytes","c","system",)"
           R"("auto",[],[],80,10,1,5,2,2,4,24,false,"",{},null])"}) {
    TempDir dir;
    dir.write("config.json", text);
    // The comparison is against the normalised defaults, because load normalises whatever it
    // reads.
    EXPECT_EQ(load_config(dir.path), normalize_config(default_config())) << text;
  }
}

TEST(ConfigJson, TolerantWhereTheFormatAllows) {
  TempDir dir;
  auto load = [&](const std::string& text) {
    dir.write("config.json", text);
    return load_config(dir.path);
  };
  // An empty object gives the defaults, which are already normal.
  EXPECT_EQ(load("{}"), default_config());
  EXPECT_EQ(load(R"({"fastSecs":0})").fastSecs, 1u);
  // Unknown keys, even repeated ones with nested values, and surrounding whitespace do not spoil a
  // file.
  EXPECT_EQ(load(R"( {"theme":"dark","x":[{"y":[1,2]}],"x":1} )"
                 "\r\n\t")
                .theme,
            "dark");
  // An integer is accepted for a float field.
  EXPECT_EQ(load(R"({"cpuHogPercent":90})").cpuHogPercent, 90.0f);
  // -3 is clamped up to the lower bound of 0.5.
  EXPECT_EQ(load(R"({"diskBurstGb":-3})").diskBurstGb, 0.5f);
  // The largest 64-bit value reads and is then clamped to 720.
  EXPECT_EQ(load(R"({"staleHours":18446744073709551615})").staleHours, 720u);
  // The largest 32-bit value is accepted and clamped to 120, while one more, as listed above,
  // spoils the file.
  EXPECT_EQ(load(R"({"cpuHogMinutes":4294967295})").cpuHogMinutes, 120u);
  // Inside snoozed, a repeated key keeps the last value instead of spoiling the file.
  EXPECT_EQ(load(R"({"snoozed":{"a":99999999999999,"a":99999999999998}})").snoozed.at("a"),
            99999999999998u);

  // A short array fills its fields in order, here the first three, and leaves the rest at the
  // defaults.
  Config arr = load(R"([true,false,["fan"]])");
  Config want;
  want.launchAtLogin = true;
  want.notifications = false;
  want.menuBar = {"fan"};
  EXPECT_EQ(arr, want);
  EXPECT_EQ(load("[]"), default_config());
}

TEST(ConfigFile, SaveWritesAtomicallyWithPrivateModes) {
  TempDir home;
  const std::string dir = home.path + "/.local/share/app.brevolin.desktop";
  Config c;
  c.theme = "dark";
  // Success returns nullopt, and the missing parent directories are created on the way.
  ASSERT_EQ(save_config(dir, c), std::nullopt);
  EXPECT_EQ(load_config(dir), c);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The directory is made owner-only, mode 0700, and the file below it is checked for 0600.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir + "/config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file remains once the save has finished.
  EXPECT_FALSE(std::filesystem::exists(dir + "/config.json.tmp"));
}

TEST(ConfigFile, SaveFailureTextNamesTheSystemError) {
  TempDir home;
  home.write(".local", "a file where a folder should be");
  auto err = save_config(home.path + "/.local/share/app.brevolin.desktop", Config{});
  // A plain file where a parent directory belongs makes the save fail, and the text is the
  // system's message with its error number.
  EXPECT_EQ(err, "Not a directory (os error 20)");
}

TEST(ConfigFile, MissingFileGivesDefaultsAndCreatesNothing) {
  TempDir home;
  const std::string dir = home.path + "/nothing/here";
  // A missing directory loads as the defaults and creates nothing on disk.
  EXPECT_EQ(load_config(dir), default_config());
  EXPECT_FALSE(std::filesystem::exists(home.path + "/nothing"));
}

}  // namespace
}  // namespace brevolin
