/*
 * Checks the saved per-app levels. parse_levels reads a JSON object whose members are either
 * {volume, muted} objects or [volume, muted] pairs, and set_level edits the in-memory map.
 * levels_json writes the indented file form, and save_levels and load_levels carry a map to and
 * from a folder.
 */
#include "audio/loudness_store.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/files.h"

namespace brevolin {
namespace {

// Any fault anywhere gives an empty map, not the valid members read so far: a member missing or
// repeated inside an entry, a pair of the wrong length, a quoted volume, trailing text, a
// top-level array or empty text.
TEST(LoudnessStore, ReaderAcceptsAndRejects) {
  struct Case {
    const char* text;
    std::size_t count;
  } cases[] = {
      {R"({"a": {"volume": 0.5, "muted": false}})", 1},
      {R"({"a": {"muted": true, "volume": 1, "x": [1]}})",
       1},  // any order, unknown members skipped
      {R"({"a": [0.25, true]})", 1},
      {R"( {"a": [0.25, true], "a": {"volume": 0.1, "muted": false}} )", 1},  // the later wins
      {R"({})", 0},
      {R"({"a": {"volume": 0.5}})", 0},                                 // a member missing
      {R"({"a": {"volume": 0.5, "muted": false, "muted": true}})", 0},  // a member twice
      {R"({"a": [0.5]})", 0},
      {R"({"a": [0.5, false, 1]})", 0},
      {R"({"a": {"volume": "1", "muted": false}})", 0},
      {R"({"a": [0.5, false]} x)", 0},
      {R"([])", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_levels(c.text).size(), c.count) << c.text;
  // Of two members with one key the later is kept, even when they use different entry forms.
  const Levels later = parse_levels(R"({"a": [0.25, true], "a": {"volume": 0.1, "muted": false}})");
  EXPECT_FLOAT_EQ(later.at("a").volume, 0.1f);
  const Levels arr = parse_levels(R"({"a": [0.25, true]})");
  EXPECT_FLOAT_EQ(arr.at("a").volume, 0.25f);
  EXPECT_TRUE(arr.at("a").muted);
  EXPECT_FLOAT_EQ(parse_levels(R"({"a": [1.7, false]})").at("a").volume,
                  1.7f);  // not clamped on reading
}

// set_level drops an unmuted entry near full loudness (0.9995 here, but not 0.998). So "gone"
// never appears, "kept" is removed by its second call, and "silent" stays because it is muted,
// leaving the player, pid:42 and silent.
TEST(LoudnessStore, SetRuleAndFileForm) {
  Levels levels;
  set_level(levels, "org.example.Player", 0.5f, false);
  set_level(levels, "pid:42", 0.25f, true);
  set_level(levels, "gone", 0.9995f, false);
  set_level(levels, "kept", 0.998f, false);
  set_level(levels, "kept", 0.9995f, false);  // back to full loudness: no setting
  set_level(levels, "silent", 1.0f, true);
  EXPECT_EQ(levels.size(), 3u);
  Levels one{{"org.example.Player", Level{0.5f, false}}, {"pid:42", Level{0.25f, true}}};
  EXPECT_EQ(levels_json(one),
            "{\n  \"org.example.Player\": {\n    \"volume\": 0.5,\n    \"muted\": false\n  }\n}");
  EXPECT_EQ(levels_json({}), "{}");

  testing::TempDir dir;
  // The sub folder does not exist beforehand and saving into it still works; loading from a folder
  // with nothing saved gives an empty map.
  save_levels(dir.path + "/sub", levels);
  const Levels back = load_levels(dir.path + "/sub");
  EXPECT_EQ(back.size(), 2u);  // the "pid:" key stays in memory only
  EXPECT_TRUE(back.contains("silent"));
  EXPECT_FALSE(back.contains("pid:42"));
  EXPECT_TRUE(load_levels(dir.path + "/none").empty());
}

}  // namespace
}  // namespace brevolin
