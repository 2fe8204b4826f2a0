/*
 * Tests lookup_model_price's prefix matching and usage_cost over four token counters. It also
 * tests the transcript timestamp parser, including its rollover and leniency cases, and
 * parse_int_range.
 */
#include <gtest/gtest.h>

#include "detect/claude_code/price_table.h"
#include "detect/claude_code/transcript_timestamp.h"

namespace brevolin {
namespace {

// A model takes the longest row id that is a prefix of its name. The match is not bounded at a
// dash, so "claude-opus-4-60" still takes the 4-6 row, and "claude-fable-5-2" falls back to the
// shorter "claude-fable-5" row.
TEST(PriceTable, LongestPrefixWins) {
  struct Case {
    const char* model;
    const char* row;  // nullptr: no price
  };
  const Case cases[] = {
      {"claude-opus-4-6", "claude-opus-4-6"},
      {"claude-opus-4-6-20260101", "claude-opus-4-6"},
      {"claude-opus-4-60", "claude-opus-4-6"},
      {"claude-opus-4-5", nullptr},
      {"claude-fable-5-1-20260301", "claude-fable-5-1"},
      {"claude-fable-5-2", "claude-fable-5"},
      {"<synthetic>", nullptr},
      {"", nullptr},
      {"gpt-5", nullptr},
  };
  for (const auto& c : cases) {
    auto p = lookup_model_price(c.model);
    if (!c.row) {
      EXPECT_FALSE(p) << c.model;
    } else {
      ASSERT_TRUE(p) << c.model;
      EXPECT_EQ(p->id, c.row) << c.model;
    }
  }
}

// A million of each of the four counters, summed through usage_cost for two rows.
TEST(PriceTable, MillionOfEachCounter) {
  const TokenCounts million{1'000'000, 1'000'000, 1'000'000, 1'000'000};
  EXPECT_DOUBLE_EQ(usage_cost(*lookup_model_price("claude-sonnet-4-6"), million), 22.05);
  EXPECT_DOUBLE_EQ(usage_cost(*lookup_model_price("claude-fable-5-1"), million), 72.75);
}

TEST(TranscriptTimestamp, Examples) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> ms;
  };
  // Fraction digits past three are dropped, and the zone suffix does not shift the result:
  // "+02:00" and no suffix both equal "Z". Fewer than three fraction digits, or a comma or
  // non-digit among them, give whole seconds. Out-of-range fields roll over rather than fail, and
  // ".-12" after one second gives 1000 - 12 = 988.
  const Case cases[] = {
      {"2025-03-01T12:00:00.123Z", 1'740'830'400'123},
      {"2025-03-01T12:00:00.123456Z", 1'740'830'400'123},
      {"2025-03-01T12:00:00.123+02:00", 1'740'830'400'123},
      {"2025-03-01T12:00:00Z", 1'740'830'400'000},
      {"2025-03-01T12:00:00", 1'740'830'400'000},
      {"2025-03-01 12:00:00.123Z", std::nullopt},
      {"2025-03-01T12:00:0", std::nullopt},
      {"1970-01-01T00:00:00.000Z", 0},
      {"1969-12-31T23:59:59.999Z", std::nullopt},
      {"1970-01-01T00:00:00.-12Z", std::nullopt},  // negative milliseconds before the epoch
      {"1970-01-01T00:00:01.-12Z", 988},
      {"2025-13-01T00:00:00Z", 1'767'225'600'000},  // month 13 rolls into the next year
      {"2025-03-01T12:75:00Z", 1'740'834'900'000},
      {"2025-03-01T+2:00:00Z", 1'740'794'400'000},     // a sign with one digit is accepted
      {"+025-03-01T12:00:00Z", std::nullopt},          // year 25 is before the epoch
      {"2025-03-01T12:00:00.12Z", 1'740'830'400'000},  // too short for milliseconds
      {"2025-03-01T12:00:00,123Z", 1'740'830'400'000},
      {"2025-03-01T12:00:00.1a3Z", 1'740'830'400'000},
      {"2025-03-0xT12:00:00Z", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_transcript_timestamp(c.text), c.ms) << c.text;
}

TEST(TranscriptTimestamp, IntRange) {
  // The text read runs from the first index up to, not including, the second. It may have one
  // sign, must be non-empty and in range, and must contain only digits after the sign, so "1 "
  // fails.
  EXPECT_EQ(parse_int_range("x+3y", 1, 3), 3);
  EXPECT_EQ(parse_int_range("x-3y", 1, 3), -3);
  EXPECT_EQ(parse_int_range("12", 0, 2), 12);
  EXPECT_FALSE(parse_int_range("+", 0, 1));
  EXPECT_FALSE(parse_int_range("12", 1, 1));
  EXPECT_FALSE(parse_int_range("12", 1, 3));
  EXPECT_FALSE(parse_int_range("1 ", 0, 2));
}

}  // namespace
}  // namespace brevolin
