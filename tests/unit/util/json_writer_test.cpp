/*
 * Checks number formatting, string quoting, and the compact and pretty layouts that Writer builds
 * from a sequence of begin, key, field and end calls.
 */
#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevolin::json {
namespace {

// Whole values keep a trailing .0, and very large or small magnitudes switch to exponent form
// without a plus sign or padding, as 1e16 and 1.5e-7 show, while 0.0001 and 123456.789 stay plain.
TEST(JsonWriter, FloatsAtTheirOwnWidth) {
  struct Case {
    double d;
    const char* want;
  };
  for (auto [v, want] : std::initializer_list<Case>{{0.0, "0.0"},
                                                    {1.0, "1.0"},
                                                    {100.0, "100.0"},
                                                    {-2.0, "-2.0"},
                                                    {0.25, "0.25"},
                                                    {0.1, "0.1"},
                                                    {1.5e-7, "1.5e-7"},
                                                    {1e16, "1e16"},
                                                    {123456.789, "123456.789"},
                                                    {0.0001, "0.0001"},
                                                    {1e21, "1e21"}}) {
    EXPECT_EQ(format_f64(v), want) << v;
  }
  EXPECT_EQ(format_f32(0.1f), "0.1");
  EXPECT_EQ(format_f32(80.0f), "80.0");
  EXPECT_EQ(format_f32(33.3f), "33.3");
  // Widening 0.1f to double exposes its real value, which is why format_f32 prints at float width
  // to get 0.1.
  EXPECT_EQ(format_f64(static_cast<double>(0.1f)), "0.10000000149011612");
  // Non-finite numbers have no JSON form and are written as null.
  EXPECT_EQ(format_f64(std::nan("")), "null");
  EXPECT_EQ(format_f32(std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, EscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(quote("a\"b\\c\n\t\x01"), R"("a\"b\\c\n\t\u0001")");
  EXPECT_EQ(quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(quote("x\xFFy"), "\"x\xEF\xBF\xBDy\"");
  EXPECT_EQ(quote("\xE2\x82"), "\"\xEF\xBF\xBD\"");  // a cut sequence is one replacement
  // Each byte of an encoded surrogate is replaced on its own.
  EXPECT_EQ(quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");  // surrogate
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
  auto build = [](Writer& w) {
    w.begin_object();
    w.field("a", 1);
    w.field("list", std::vector<int>{1, 2});
    w.field("empty", std::vector<int>{});
    w.key("map");
    w.begin_object();
    w.end_object();
    w.field("f", std::optional<float>{});
    w.end_object();
  };
  Writer compact;
  build(compact);
  EXPECT_EQ(compact.str(), R"({"a":1,"list":[1,2],"empty":[],"map":{},"f":null})");
  // Pretty output indents two spaces per level and puts a space after each colon, but empty arrays
  // and objects stay on one line; an empty optional is null in both layouts.
  Writer pretty(true);
  build(pretty);
  EXPECT_EQ(pretty.str(),
            "{\n  \"a\": 1,\n  \"list\": [\n    1,\n    2\n  ],\n  \"empty\": [],\n  \"map\": {},\n"
            "  \"f\": null\n}");
}

}  // namespace
}  // namespace brevolin::json
