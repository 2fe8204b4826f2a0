/*
 * Tests update_transcript, which reads a JSONL transcript a little at a time into a
 * TranscriptCache. Each test writes a file in a TempDir and calls update through the fixture. It
 * then checks the summed SessionCost, the last activity time, and the TranscriptState stored under
 * the path's cache key, which holds a byte offset and an event list. The cases cover appends read
 * from the saved offset, a shrunk file read again from zero, partial, over-long and invalid UTF-8
 * lines, and duplicate response lines. They also cover the 24-hour window, model order and
 * pricing, and files that cannot be opened, and call read_transcript_lines and
 * transcript_cache_key directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "detect/claude_code/transcript_cache.h"
#include "platform/regular_file.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// Every update call uses this as the current time unless it is given another, and the day-window
// test counts its 24 hours back from it.
constexpr std::uint64_t kNow = 1'740'830'400'000;  // 2025-03-01T12:00:00Z

// Builds one assistant line. The timestamp field is written only when ts is non-empty, and extra
// is spliced into the message object after usage, so it can add fields such as padding. For
// example, assistant("m", 1, 2) gives
// {"type":"assistant","message":{"model":"m","usage":{"input_tokens":1,"output_tokens":2}}}.
std::string assistant(const std::string& model, int input, int output, const std::string& ts = "",
                      const std::string& extra = "") {
  std::string line = R"({"type":"assistant",)";
  if (!ts.empty()) line += R"("timestamp":")" + ts + R"(",)";
  line += R"("message":{"model":")" + model + R"(","usage":{"input_tokens":)" +
          std::to_string(input) + R"(,"output_tokens":)" + std::to_string(output) + "}" + extra +
          "}}";
  return line;
}

// Members are initialised in declaration order, so dir exists before path is built from it. The
// same cache object lives through all update calls in one test, which is what lets a later call
// start from the state an earlier one stored.
struct TranscriptCacheTest : ::testing::Test {
  TempDir dir;
  TranscriptCache cache;
  std::string path = dir / "t.jsonl";

  TranscriptReading update(std::uint64_t now = kNow) { return update_transcript(cache, path, now); }
  // at() throws if no state was stored for the key, so tests call this only after an update that
  // read the file.
  const TranscriptState& state() { return cache.states.at(transcript_cache_key(path)); }
};

// The first update prices a million sonnet input tokens at 3.0 and records the offset. The later
// updates must add only the appended lines to the running totals, and a third call on the
// unchanged file must return the same cost.
TEST_F(TranscriptCacheTest, AppendReadsOnlyNewLines) {
  dir.write("t.jsonl", assistant("claude-sonnet-4-6", 1'000'000, 0) + "\n");
  auto r = update();
  EXPECT_EQ(r.cost.inputTokens, 1'000'000u);
  EXPECT_DOUBLE_EQ(r.cost.usd, 3.0);
  EXPECT_EQ(r.cost.turns, 1u);
  const std::uint64_t first = state().offset;

  dir.write("t.jsonl",
            assistant("claude-sonnet-4-6", 10, 20) + "\n" +
                assistant("claude-haiku-4-5", 0, 1'000'000) + "\n",
            true);
  // Totals are cumulative: input 1,000,000 + 10 + 0 = 1,000,010, and output 0 + 20 + 1,000,000 =
  // 1,000,020.
  r = update();
  EXPECT_EQ(r.cost.inputTokens, 1'000'010u);
  EXPECT_EQ(r.cost.outputTokens, 1'000'020u);
  EXPECT_EQ(r.cost.turns, 3u);
  EXPECT_GT(state().offset, first);
  EXPECT_EQ(state().offset, static_cast<std::uint64_t>(std::filesystem::file_size(path)));

  // Unchanged: nothing is counted twice.
  EXPECT_EQ(update().cost, r.cost);
}

// Rewriting the file shorter leaves the stored offset past its end. The counters are then reset
// and the file is read from zero, giving 7 rather than 207.
TEST_F(TranscriptCacheTest, ShrunkFileStartsOver) {
  dir.write("t.jsonl", assistant("claude-opus-4-6", 100, 0) + "\n" +
                           assistant("claude-opus-4-6", 100, 0) + "\n");
  EXPECT_EQ(update().cost.inputTokens, 200u);
  dir.write("t.jsonl", assistant("claude-opus-4-6", 7, 0) + "\n");
  auto r = update();
  EXPECT_EQ(r.cost.inputTokens, 7u);
  EXPECT_EQ(r.cost.turns, 1u);
}

// The CRLF-terminated line and the unterminated final line both count. The offset 2 * a.size() + 2
// covers both lines plus the two bytes of "\r\n".
TEST_F(TranscriptCacheTest, LineEndingsAndTheLastLine) {
  const std::string a = assistant("claude-opus-4-6", 1, 0);
  dir.write("t.jsonl", a + "\r\n" + a);
  auto r = update();
  EXPECT_EQ(r.cost.turns, 2u);  // a complete unterminated line that parses is consumed
  EXPECT_EQ(state().offset, 2 * a.size() + 2);

  // A half-written line waits for the rest instead of being lost.
  dir.write("t.jsonl", "\n" + a.substr(0, 20), true);
  // The appended "\n" ends the second line and is consumed, adding 1 to the offset. The 20-byte
  // fragment does not parse, so the offset stops just before it.
  r = update();
  EXPECT_EQ(r.cost.turns, 2u);
  EXPECT_EQ(state().offset, 2 * a.size() + 3);
  // Completing the fragment with a trailing newline makes it the third turn.
  dir.write("t.jsonl", a.substr(20) + "\n", true);
  EXPECT_EQ(update().cost.turns, 3u);
}

// Here end is two full lines plus 5 bytes into the third. Only the two complete lines reach the
// callback, and the returned position is the end of the second line.
TEST_F(TranscriptCacheTest, ReadStopsAtTheMeasuredSize) {
  const std::string a = assistant("claude-opus-4-6", 1, 0) + "\n";
  dir.write("t.jsonl", a + a + a);
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  TranscriptLineParser parser;
  std::vector<char> buffer;
  int lines = 0;
  // Bytes past `end` (appended after the size was measured) are left for the next read.
  const auto pos = read_transcript_lines(f.get(), 0, a.size() * 2 + 5, parser, buffer,
                                         [&](const TranscriptLine&) { ++lines; });
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(pos, a.size() * 2);
}

// The line with byte 0xff stops reading at the end of the first line. A second update does not
// move past it either, so the valid third line is never counted.
TEST_F(TranscriptCacheTest, InvalidUtf8StallsTheTranscript) {
  const std::string a = assistant("claude-opus-4-6", 1, 0) + "\n";
  dir.write("t.jsonl", a + "{\"x\":\"\xff\"}\n" + a);
  EXPECT_EQ(update().cost.turns, 1u);
  EXPECT_EQ(state().offset, a.size());
  EXPECT_EQ(update().cost.turns, 1u);
}

// With a 300-byte line cap and 64-byte chunks, the padded line is skipped as not JSON: its 1000
// input tokens are not counted, but its bytes are consumed. Only the two short lines add to the
// totals, giving 1 + 1 = 2.
TEST_F(TranscriptCacheTest, LongLinesCountAsNotJson) {
  cache.limits = {.line_cap = 300, .chunk = 64};
  const std::string a = assistant("claude-opus-4-6", 1, 0) + "\n";
  const std::string huge =
      assistant("claude-opus-4-6", 1000, 0, "", R"(,"pad":")" + std::string(400, 'x') + "\"") +
      "\n";
  dir.write("t.jsonl", a + huge + a);
  auto r = update();
  EXPECT_EQ(r.cost.turns, 2u);
  EXPECT_EQ(r.cost.inputTokens, 2u);
  EXPECT_EQ(state().offset, 2 * a.size() + huge.size());
  // An over-long line still being written is not consumed.
  dir.write("t.jsonl", std::string(500, ' '), true);
  update();
  EXPECT_EQ(state().offset, 2 * a.size() + huge.size());
}

// The three req_1 lines are one response, counted once. Input is 100 for req_1 plus 100 for req_2,
// tool calls are one for each response, and the usd check prices opus at 5.0 per million input and
// 25.0 per million output tokens.
TEST_F(TranscriptCacheTest, CountsEachResponseOnce) {
  // One response written as three lines (thinking, text, tool use), each with the full usage.
  auto block = [](const std::string& rid, const std::string& content, int out) {
    return R"({"type":"assistant","requestId":")" + rid +
           R"(","timestamp":"2025-03-01T11:00:00Z","message":{"id":"msg_1","model":"claude-opus-4-6",)"
           R"("usage":{"input_tokens":100,"output_tokens":)" +
           std::to_string(out) + R"(},"content":[)" + content + "]}}\n";
  };
  dir.write("t.jsonl", block("req_1", R"({"type":"thinking"})", 50) +
                           block("req_1", R"({"type":"text"})", 50) +
                           block("req_1", R"({"type":"tool_use"})", 60) +
                           // the same message id under another request is another response
                           block("req_2", R"({"type":"tool_use"})", 60));
  auto r = update();
  EXPECT_EQ(r.cost.turns, 2u);
  EXPECT_EQ(r.cost.inputTokens, 200u);
  EXPECT_EQ(r.cost.outputTokens, 120u);  // 50, then the 10 the third line exceeded it by, then 60
  EXPECT_EQ(r.cost.toolCalls, 2u);
  EXPECT_EQ(r.cost.toolCalls24h, 2u);
  EXPECT_DOUBLE_EQ(r.cost.usd, (200 * 5.0 + 120 * 25.0) / 1e6);
  EXPECT_EQ(r.cost.models, std::vector<std::string>{"claude-opus-4-6"});
  // Without a request id the message id alone is the key.
  dir.write("t.jsonl",
            R"({"type":"assistant","message":{"id":"m9","usage":{"input_tokens":5}}})"
            "\n"
            R"({"type":"assistant","message":{"id":"m9","usage":{"input_tokens":5}}})"
            "\n",
            true);
  r = update();
  EXPECT_EQ(r.cost.turns, 3u);
  EXPECT_EQ(r.cost.inputTokens, 205u);
}

// Each sonnet line costs 3.0, so the total is 6.0. Only the line exactly 24 h before kNow is
// inside the window, so the boundary is inclusive, and the line a millisecond older is not. The
// three turns are the two sonnet lines and the assistant line with a string message.
TEST_F(TranscriptCacheTest, DayWindowAndActivity) {
  dir.write("t.jsonl",
            assistant("claude-sonnet-4-6", 1'000'000, 0, "2025-02-28T12:00:00.000Z") +
                "\n" +  // exactly 24 h
                assistant("claude-sonnet-4-6", 1'000'000, 0, "2025-02-28T11:59:59.999Z") + "\n" +
                R"({"type":"user","timestamp":"2025-03-01T11:59:00Z"})"
                "\n" +
                R"({"type":"assistant","timestamp":"2025-03-01T11:58:00Z","message":"x"})"
                "\n" +
                R"({"type":"assistant","timestamp":"2025-03-01T11:59:30Z"})"
                "\n");
  auto r = update();
  EXPECT_DOUBLE_EQ(r.cost.usd, 6.0);
  EXPECT_DOUBLE_EQ(r.cost.usd24h, 3.0);
  EXPECT_EQ(r.cost.turns, 3u);
  // last_active is the newest timestamp in the file, that of the assistant line without a message,
  // 30 s before kNow, even though that line is not a turn.
  EXPECT_EQ(r.last_active, kNow - 30'000);
  EXPECT_EQ(state().events.size(), 2u);  // the 24 h one and the string message
  // One millisecond later the first event leaves the window, without reading the file.
  r = update(kNow + 1);
  EXPECT_DOUBLE_EQ(r.cost.usd24h, 0.0);
  // The lifetime total is unchanged; only the windowed sum drops.
  EXPECT_DOUBLE_EQ(r.cost.usd, 6.0);
}

// Models are listed by how often they occur, most first: opus 5, haiku 3, "<synthetic>" 1. A model
// with no price row, such as "<synthetic>" here, does not by itself set incompletePricing.
TEST_F(TranscriptCacheTest, ModelsAndPricing) {
  std::string lines;
  for (int i = 0; i < 5; ++i) lines += assistant("claude-opus-4-6", 1, 0) + "\n";
  for (int i = 0; i < 3; ++i) lines += assistant("claude-haiku-4-5", 1, 0) + "\n";
  lines += assistant("<synthetic>", 1, 0) + "\n";
  dir.write("t.jsonl", lines);
  auto r = update();
  EXPECT_EQ(r.cost.models,
            (std::vector<std::string>{"claude-opus-4-6", "claude-haiku-4-5", "<synthetic>"}));
  EXPECT_FALSE(r.cost.incompletePricing);
  // Re-seeded counts: 3, 2 + 2, 1 — the second model now comes first.
  dir.write("t.jsonl",
            assistant("claude-haiku-4-5", 1, 0) + "\n" + assistant("claude-haiku-4-5", 1, 0) + "\n",
            true);
  r = update();
  EXPECT_EQ(r.cost.models[0], "claude-haiku-4-5");
  // claude-opus-4-5 has no price row, so incompletePricing becomes true. Its tokens still count:
  // 11 earlier single tokens plus 1,000,000.
  dir.write("t.jsonl", assistant("claude-opus-4-5", 1'000'000, 0) + "\n", true);
  r = update();
  EXPECT_TRUE(r.cost.incompletePricing);
  EXPECT_EQ(r.cost.inputTokens, 1'000'011u);
}

TEST_F(TranscriptCacheTest, FilesThatCannotBeRead) {
  // Missing: nothing stored, empty counters.
  EXPECT_EQ(update().cost, SessionCost{});
  EXPECT_TRUE(cache.states.empty());
  // A FIFO is never opened (it would block the sampler).
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(update().cost, SessionCost{});
  EXPECT_TRUE(cache.states.empty());
}

// After 9 tokens are counted the file is made unreadable, and the update returns the stored
// counters without the appended token.
TEST_F(TranscriptCacheTest, KnownCountersSurviveAnUnopenableFile) {
  dir.write("t.jsonl", assistant("claude-opus-4-6", 9, 0) + "\n");
  update();
  dir.write("t.jsonl", assistant("claude-opus-4-6", 1, 0) + "\n", true);
  ::chmod(path.c_str(), 0);
  // If the process can still read a mode-0 file, the check below would prove nothing, so the test
  // is skipped.
  if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that ignore modes";
  EXPECT_EQ(update().cost.inputTokens, 9u);
}

// The key collapses repeated slashes and drops "." components and trailing slashes, but a leading
// "./" is kept and "/" stays as it is.
TEST(TranscriptCacheKey, SpellingsOfOnePath) {
  EXPECT_EQ(transcript_cache_key("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(transcript_cache_key("./a/b"), "./a/b");
  EXPECT_EQ(transcript_cache_key("a/./b"), "a/b");
  EXPECT_EQ(transcript_cache_key("/"), "/");
}

}  // namespace
}  // namespace brevolin
