/*
 * Checks the UTF-8 helpers: lossy repair, full lower-casing, splitting at Unicode white space, and
 * prefixes counted in scalar values.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// Each maximal ill-formed subpart becomes one replacement character, so a cut sequence yields one,
// while each byte of an overlong form, surrogate or out-of-range sequence yields its own.
TEST(Utf8Lossy, ReplacesMaximalInvalidSubparts) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},                   // cut 3-byte sequence: one U+FFFD
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(utf8_lossy(in), want);
}

TEST(Utf8Lower, FullMappings) {
  EXPECT_EQ(utf8_lower("MiXeD 123"), "mixed 123");
  EXPECT_EQ(utf8_lower("\u212A"), "k");
  EXPECT_EQ(utf8_lower("\u0130"), "i\u0307");
  EXPECT_EQ(utf8_lower("\u00C9COLE \u0394"), "\u00E9cole \u03B4");
  // An ill-formed byte is replaced by U+FFFD rather than passed through.
  EXPECT_EQ(utf8_lower("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8Words, SplitsAtUnicodeSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_words("  a  b\tc\n"), (V{"a", "b", "c"}));
  EXPECT_EQ(split_unicode_words("a\u00A0b\u3000c\u2028d"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(split_unicode_words("a\u200Bb"), (V{"a\u200Bb"}));  // zero-width space is no space
  EXPECT_EQ(split_unicode_words(""), V{});
}

TEST(Utf8Prefix, CountsScalarValues) {
  EXPECT_EQ(utf8_prefix("h\u00E9llo", 2), "h\u00E9");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  // A four-byte scalar value counts as one.
  EXPECT_EQ(utf8_prefix("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace brevolin
