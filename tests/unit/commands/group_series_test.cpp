/*
 * Tests build_group_series, which writes one group's trail as JSON arrays t, cpu and memory
 * ordered by time, keeping the three columns aligned; an unknown id gives empty lists. Tests
 * sparks_json, which gives each group the cpu and memory of its last entries. There, a count of 0
 * or 1 still yields two entries, 90 yields every entry of a short trail, and UINT64_MAX yields
 * 300.
 */
#include "commands/group_series.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// Entry i has time 1000·i, cpu i + 0.5 and memory 100·i, so trail(3) holds 1000 to 3000, 1.5 to
// 3.5 and 100 to 300.
GroupTrail trail(int n) {
  GroupTrail t;
  for (int i = 1; i <= n; ++i) {
    t.t.push_back(1000u * i);
    t.cpu.push_back(i + 0.5f);
    t.memory.push_back(100u * i);
  }
  return t;
}

TEST(GroupSeries, CopiesTheWholeTrailOrEmptyLists) {
  HistoryStore s;
  s.group_trails["app:x"] = trail(3);
  EXPECT_EQ(build_group_series(s, "app:x"),
            R"({"t":[1000,2000,3000],"cpu":[1.5,2.5,3.5],"memory":[100,200,300]})");
  EXPECT_EQ(build_group_series(s, "nope"), R"({"t":[],"cpu":[],"memory":[]})");

  // The clock set back by 2.5 s after the third sample: two samples taken since come between.
  GroupTrail& back = s.group_trails["app:x"];
  // Times 500 and 2500 are appended after 3000, and the output sorts them in: cpu 9.5 moves first
  // and 8.5 lands between 2.5 and 3.5.
  back.t.push_back(500);
  back.cpu.push_back(9.5f);
  back.memory.push_back(900);
  back.t.push_back(2500);
  back.cpu.push_back(8.5f);
  back.memory.push_back(800);
  EXPECT_EQ(build_group_series(s, "app:x"),
            R"({"t":[500,1000,2000,2500,3000],"cpu":[9.5,1.5,2.5,8.5,3.5],)"
            R"("memory":[900,100,200,800,300]})");
}

TEST(Sparks, KeepsTheLastValuesWithinTwoAndThreeHundred) {
  struct Case {
    std::uint64_t n;
    int entries;
    const char* want;
  };
  // With 3 entries a count of 0 or 1 still gives the last two, and 90 gives all three.
  const Case cases[] = {
      {0, 3, R"({"g":[[2.5,3.5],[200,300]]})"},
      {1, 3, R"({"g":[[2.5,3.5],[200,300]]})"},
      {90, 3, R"({"g":[[1.5,2.5,3.5],[100,200,300]]})"},
      {90, 1, R"({"g":[[1.5],[100]]})"},
      {90, 0, R"({"g":[[],[]]})"},
  };
  for (const auto& c : cases) {
    HistoryStore s;
    s.group_trails["g"] = trail(c.entries);
    EXPECT_EQ(sparks_json(s, c.n), c.want) << c.n << " " << c.entries;
  }
  HistoryStore big;
  big.group_trails["g"] = trail(400);
  const std::string text = sparks_json(big, UINT64_MAX);
  // Of 400 entries the last 300 start at entry 101, whose cpu is 101.5; the inner list opens at
  // offset 6, after the text {"g":[.
  EXPECT_EQ(text.find("[101.5,"), 6u);  // entries 101 … 400
  // A store with no trails gives an empty object.
  EXPECT_EQ(sparks_json(HistoryStore{}, 90), "{}");
}

}  // namespace
}  // namespace brevolin
