/*
 * Exercises parse, which turns JSON text into a value tree or an error, and the typed getters and
 * argument messages built on that tree. The result of parse is true only on success, with value
 * pointing at the root and error holding the reason; getters read one value of a fixed kind and
 * may report why they refuse through an optional string pointer.
 */
#include "util/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace brevolin::json {
namespace {

// The kind follows the token's form: no sign, fraction or exponent gives unsigned, a leading minus
// gives signed even for -0, and a fraction or exponent gives floating. One past the u64 maximum
// falls back to floating instead of failing.
TEST(JsonReader, NumberKindsFollowTheToken) {
  struct Case {
    const char* text;
    Kind kind;
  };
  for (auto c : std::initializer_list<Case>{{"5", Kind::unsigned_integer},
                                            {"0", Kind::unsigned_integer},
                                            {"18446744073709551615", Kind::unsigned_integer},
                                            {"18446744073709551616", Kind::floating},
                                            {"-5", Kind::signed_integer},
                                            {"-0", Kind::signed_integer},
                                            {"5.0", Kind::floating},
                                            {"5e0", Kind::floating},
                                            {"5E+0", Kind::floating},
                                            {"-1.5", Kind::floating}}) {
    auto r = parse(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error;
    EXPECT_EQ(r.value->kind, c.kind) << c.text;
  }
}

// Each text breaks the strict grammar: nothing or only space, extra bytes before or after the
// value, trailing commas, leading zeros or plus signs, numbers that overflow a double, non-finite
// words, ill-formed UTF-8 or lone surrogates in strings, unknown escapes, single quotes, comments,
// a vertical tab used as space, a cut literal, or a NUL after the value.
TEST(JsonReader, RefusesWhatTheStoresMustNotAccept) {
  for (std::string text : std::initializer_list<std::string>{"",
                                                             " ",
                                                             "\xEF\xBB\xBF{}",
                                                             "{} x",
                                                             "{}{}",
                                                             "[1,]",
                                                             "{\"a\":1,}",
                                                             "01",
                                                             "+1",
                                                             "1e400",
                                                             "-1e400",
                                                             "NaN",
                                                             "\"a\xFF\"",
                                                             "\"\xC0\xAF\"",
                                                             "\"\\ud800\"",
                                                             "\"\\x\"",
                                                             "{'a':1}",
                                                             "[1] // note",
                                                             "\v1",
                                                             "tru",
                                                             std::string("{}\0", 3)}) {
    auto r = parse(text);
    EXPECT_FALSE(r) << "accepted: " << text;
    EXPECT_FALSE(r.error.empty());
  }
  // Space, tab, carriage return and newline are accepted around a value, and an escaped surrogate
  // pair is accepted as one character.
  for (std::string text : std::initializer_list<std::string>{
           " \t\r\n{}\n", "[]", "\"caf\xC3\xA9\"", "\"\\ud83d\\ude00\"", "null", "-0.0"}) {
    EXPECT_TRUE(parse(text)) << "refused: " << text;
  }
}

TEST(JsonReader, DepthIsLimitedWithoutExhaustingTheStack) {
  // Exactly kMaxDepth nested arrays are allowed; one level more fails with the fixed message
  // checked below.
  std::string deep_ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(deep_ok));
  std::string too_deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  auto r = parse(too_deep);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error, "recursion limit exceeded");
  // Four million open brackets and a hundred thousand unclosed objects must both be refused; a
  // parser that recursed once per level with no limit would run out of stack before reaching the
  // missing closers.
  std::string huge(4'000'000, '[');
  EXPECT_FALSE(parse(huge));
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(parse(objects));
}

// Duplicate keys are not an error: every member is kept in source order, find returns the last one
// with the key (here 3), and a missing key gives nullptr.
TEST(JsonReader, KeepsRepeatedMembersInOrder) {
  auto r = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r.value->members.size(), 3u);
  EXPECT_EQ(r.value->members[2].first, "a");
  EXPECT_EQ(r.value->find("a")->u, 3u);
  EXPECT_EQ(r.value->find("c"), nullptr);
}

TEST(JsonReader, TypedGettersAndTheirReasons) {
  // The lambda dereferences value unchecked, so it may only be given texts that parse accepts.
  auto v = [](const char* text) { return *parse(text).value; };
  std::string why;
  std::uint64_t u = 0;
  EXPECT_TRUE(get_u64(v("18446744073709551615"), u, &why));
  EXPECT_EQ(u, 18446744073709551615u);
  // An integer out of range is an invalid value, while any floating token, even a whole one such
  // as 1e2, is an invalid type; the reason quotes the original token text.
  EXPECT_FALSE(get_u64(v("-1"), u, &why));
  EXPECT_EQ(why, "invalid value: integer `-1`, expected u64");
  EXPECT_FALSE(get_u64(v("1.5"), u, &why));
  EXPECT_EQ(why, "invalid type: floating point `1.5`, expected u64");
  EXPECT_FALSE(get_u64(v("1e2"), u, &why));
  EXPECT_EQ(why, "invalid type: floating point `1e2`, expected u64");
  EXPECT_FALSE(get_u64(v("\"3\""), u, &why));
  EXPECT_EQ(why, "invalid type: string \"3\", expected u64");

  std::uint32_t u32 = 0;
  EXPECT_TRUE(get_u32(v("4294967295"), u32));
  EXPECT_FALSE(get_u32(v("4294967296"), u32, &why));
  EXPECT_EQ(why, "invalid value: integer `4294967296`, expected u32");

  std::int64_t i = 0;
  EXPECT_TRUE(get_i64(v("-9223372036854775808"), i));
  EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(get_i64(v("9223372036854775807"), i));
  EXPECT_FALSE(get_i64(v("9223372036854775808"), i));
  EXPECT_FALSE(get_i64(v("1.0"), i));

  float f = 0;
  // get_f32 also takes signed and unsigned integers, and 0.1 reads back equal to the float nearest
  // 0.1.
  EXPECT_TRUE(get_f32(v("90"), f));
  EXPECT_EQ(f, 90.0f);
  EXPECT_TRUE(get_f32(v("-3"), f));
  EXPECT_EQ(f, -3.0f);
  EXPECT_TRUE(get_f32(v("0.1"), f));
  EXPECT_EQ(f, 0.1f);
  EXPECT_FALSE(get_f32(v("null"), f));

  std::string s;
  EXPECT_FALSE(get_string(v("null"), s, &why));
  EXPECT_EQ(why, "invalid type: null, expected a string");
  bool b = false;
  EXPECT_FALSE(get_bool(v("1"), b, &why));
  EXPECT_EQ(why, "invalid type: integer `1`, expected a boolean");
  // A failing get_string_list leaves the list as it was, so earlier contents survive a bad
  // element; a successful call replaces them.
  std::vector<std::string> list{"keep"};
  EXPECT_FALSE(get_string_list(v(R"(["a",1])"), list, &why));
  EXPECT_EQ(list, std::vector<std::string>{"keep"});
  EXPECT_TRUE(get_string_list(v(R"(["a","b"])"), list));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

// invalid_args wraps a reason with the argument and command names in backquotes, and
// missing_key_reason supplies the reason for an absent key.
TEST(JsonReader, ArgumentErrorTexts) {
  EXPECT_EQ(
      invalid_args("path", "app_icon", missing_key_reason("app_icon", "path")),
      "invalid args `path` for command `app_icon`: command app_icon missing required key path");
  EXPECT_EQ(invalid_args("hours", "snooze_insight", "invalid value: integer `-1`, expected u64"),
            "invalid args `hours` for command `snooze_insight`: invalid value: integer `-1`, "
            "expected u64");
}

}  // namespace
}  // namespace brevolin::json
