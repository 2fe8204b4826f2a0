/*
 * Checks the action log's text form and its store. It covers the exact serialised text and its
 * round trip, and a loader that takes records as objects or positional arrays but rejects the
 * whole log on any deviation. It also covers append_action, which keeps the newest 300 records and
 * rewrites the file. ActionLog holds its records oldest first in a deque, while action_log answers
 * them newest first.
 */
#include "store/action_log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// Kind, target and predicted bytes are fixed, so tests vary only the time, the freed bytes and the
// summary.
ActionRecord rec(std::uint64_t t, std::int64_t freed = 0, std::string summary = "ok") {
  return ActionRecord{t, "quit-group", "app:x", 10, freed, std::move(summary)};
}

TEST(ActionLog, FileFormAndRoundTrip) {
  // The first summary holds quotes and a multibyte character, and its freed bytes are negative.
  // The expected text escapes the quotes but writes the non-ASCII bytes unchanged.
  std::deque<ActionRecord> log{rec(1, -5, "Quit \"Mail\" \xE2\x80\x94 still open"), rec(2)};
  const std::string text = serialize_action_log(log);
  EXPECT_EQ(
      text,
      R"([{"t":1,"kind":"quit-group","target":"app:x","predictedBytes":10,"freedBytes":-5,)"
      R"("summary":"Quit \"Mail\" — still open"},{"t":2,"kind":"quit-group","target":"app:x",)"
      R"("predictedBytes":10,"freedBytes":0,"summary":"ok"}])");
  // Reading the serialised text back gives equal records, so nothing is lost in either direction.
  EXPECT_EQ(read_action_log_text(text), log);
  EXPECT_EQ(serialize_action_log({}), "[]");
}

TEST(ActionLog, LoaderAcceptsObjectsAndArraysAndSkipsUnknownKeys) {
  // The first record is an object whose unknown key holds nested values that are skipped. The
  // second is an array in field order t, kind, target, predictedBytes, freedBytes, summary,
  // carrying the extreme values of each integer type.
  auto r = read_action_log_text(
      R"( [{"x":[{}],"t":1,"kind":"k","target":"g","predictedBytes":0,"freedBytes":-9223372036854775808,"summary":"s"},)"
      R"([2,"k","g",18446744073709551615,9223372036854775807,"s"]] )");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].freed_bytes, INT64_MIN);
  EXPECT_EQ((*r)[1].predicted_bytes, UINT64_MAX);
  EXPECT_EQ((*r)[1].freed_bytes, INT64_MAX);
}

TEST(ActionLog, AnyDeviationEmptiesTheLog) {
  const std::string ok = R"("kind":"k","target":"g","predictedBytes":0,"summary":"s")";
  // Each text is refused: empty or non-array tops, trailing text, bytes before the bracket,
  // missing t and freedBytes, a repeated t, a negative time, one past INT64_MAX, decimal and
  // exponent forms, an empty record, and arrays of five or seven fields or with a null summary.
  for (const std::string& text : std::initializer_list<std::string>{
           "", "{}", "null", "[1]", "[] x", "\xEF\xBB\xBF[]", "[{" + ok + "}]",
           "[{\"t\":1,\"freedBytes\":0," + ok + ",\"t\":2}]",
           "[{\"t\":-1,\"freedBytes\":0," + ok + "}]",
           "[{\"t\":1,\"freedBytes\":9223372036854775808," + ok + "}]",
           "[{\"t\":1,\"freedBytes\":1.0," + ok + "}]", "[{\"t\":1,\"freedBytes\":1e2," + ok + "}]",
           "[{\"t\":1,\"freedBytes\":0," + ok + "},{}]", R"([[1,"k","g",0,0]])",
           R"([[1,"k","g",0,0,"s",1]])", R"([[1,"k","g",0,0,null]])"}) {
    EXPECT_FALSE(read_action_log_text(text)) << text;
    TempDir dir;
    dir.write("actions.json", text);
    // Written as actions.json, the same faulty text loads as an empty log rather than a partial
    // one.
    EXPECT_TRUE(load_actions(dir.path).empty());
  }
}

TEST(ActionLog, AppendKeepsTheNewest300AndAnswersNewestFirst) {
  TempDir home;
  const std::string dir = home.path + "/support";
  ActionLog log;
  EXPECT_EQ(action_log(log), "[]");
  // After 301 appends the oldest record has been dropped, which leaves t 2 through 301.
  for (std::uint64_t t = 1; t <= 301; ++t) append_action(log, rec(t), dir);
  ASSERT_EQ(log.records.size(), 300u);
  EXPECT_EQ(log.records.front().t, 2u);
  auto file = load_actions(dir);
  // Each append rewrites the file, so the file matches the in-memory records in the same
  // oldest-first order.
  EXPECT_EQ(file, log.records);
  auto answer = read_action_log_text(action_log(log));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->front().t, 301u);
  EXPECT_EQ(answer->back().t, 2u);
}

// A file of 350 records loads whole. The cut happens at the next append, which keeps t 52 through
// 351, since 351 minus 300 plus 1 is 52.
TEST(ActionLog, LoaderDoesNotCutAndTheFirstAppendDoes) {
  TempDir home;
  std::deque<ActionRecord> many;
  for (std::uint64_t t = 1; t <= 350; ++t) many.push_back(rec(t));
  home.write("actions.json", serialize_action_log(many));
  ActionLog log;
  log.records = load_actions(home.path);
  EXPECT_EQ(log.records.size(), 350u);
  append_action(log, rec(351), home.path);
  EXPECT_EQ(log.records.size(), 300u);
  EXPECT_EQ(log.records.front().t, 52u);
  EXPECT_EQ(load_actions(home.path).size(), 300u);
}

}  // namespace
}  // namespace brevolin
