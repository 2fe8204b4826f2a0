#include "util/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "util/files.h"
#include "util/json_reader.h"

namespace brevolin {
namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// The page's byte texts, from the table its own tests read: a native sentence and the page's
// figure beside it read the same at every size.
TEST(FormatBytes, WritesWhatThePageWrites) {
  const auto text = read_file(std::string(BREVOLIN_FIXTURES) + "/byte_texts.json");
  ASSERT_TRUE(text);
  const auto table = json::parse(*text);
  ASSERT_TRUE(table) << table.error;
  ASSERT_GE(table.value->items.size(), 6u);
  for (const json::Value& row : table.value->items) {
    ASSERT_EQ(row.items.size(), 2u);
    std::uint64_t bytes = 0;
    ASSERT_TRUE(json::get_u64(row.items[0], bytes)) << row.items[0].text;
    EXPECT_EQ(format_bytes(bytes), row.items[1].text) << bytes;
  }
  // What only the native side can be given.
  EXPECT_EQ(format_bytes(static_cast<std::uint64_t>(9.2 * (1 << 20))), "9.2 MB");
  EXPECT_EQ(format_bytes(static_cast<std::uint64_t>(9.999 * kGiB)), "10.00 GB");
  EXPECT_EQ(format_bytes(std::numeric_limits<std::uint64_t>::max()), "16777216 TB");
}

TEST(FormatFixed, CorrectRoundingOfTheBinaryValue) {
  EXPECT_EQ(format_fixed(0.5, 0), "0");
  EXPECT_EQ(format_fixed(1.5, 0), "2");
  EXPECT_EQ(format_fixed(2.5, 0), "2");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");  // exact tie
  EXPECT_EQ(format_fixed(1.005, 2), "1.00");  // 1.005 is stored just below the tie
  EXPECT_EQ(format_fixed(-3.25, 1), "-3.2");
  EXPECT_EQ(format_fixed(1e308, 2).size(), 312u);
}

TEST(FormatDurationShort, Rows) {
  struct Case {
    std::uint64_t secs;
    const char* want;
  };
  const Case cases[] = {
      {0, "0s"},
      {59, "59s"},
      {60, "1m"},
      {3599, "59m"},
      {3600, "1h 0m"},
      {3660, "1h 1m"},
      {86399, "23h 59m"},
      {86400, "1d"},
      {89999, "1d"},
      {90000, "1d 1h"},
      {172800, "2d"},
      {176400, "2d 1h"},
      {86400 * 400 + 3600 * 23 + 59, "400d 23h"},
      {std::numeric_limits<std::uint64_t>::max(), "213503982334601d 7h"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_duration_short(c.secs), c.want) << c.secs;
}

}  // namespace
}  // namespace brevolin
