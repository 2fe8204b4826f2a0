#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevolin {
namespace {

TEST(ToLower, Scripts) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"Google Chrome Helper (GPU)", "google chrome helper (gpu)"},
      {"ÀÉÎÕÜÝÞ ×", "àéîõüýþ ×"},          // Latin-1; the multiplication sign stays
      {"ĀĂĄĆĲŁŃŒŠŸŽ", "āăąćĳłńœšÿž"},      // Latin Extended-A, both pairings and Ÿ
      {"ΑΒΓΔ ΆΈΉ Ϊ", "αβγδ άέή ϊ"},        // Greek
      {"ЁЖЩЯ ЀЏ Ѣ Ґ Ӂ", "ёжщя ѐџ ѣ ґ ӂ"},  // Cyrillic, including the extended blocks
      {"ԱԲԳ ẞ Ḁ", "աբգ ß ḁ"},              // Armenian, capital sharp s, Latin Ext. Additional
      {"\xE2\x84\xAA"
       "ELVIN",
       "kelvin"},                        // KELVIN SIGN lowers to ASCII k
      {"\xE2\x84\xA6", "ω"},             // OHM SIGN
      {"ＡＢＣ", "ａｂｃ"},              // fullwidth
      {"İstanbul", "i\xCC\x87stanbul"},  // the one two-character lower case
      {"ΟΔΟΣ", "οδος"},                  // final sigma
      {"ΟΔΟΣ ΣΟΦΟΣ.", "οδος σοφος."},
      {"Σ", "σ"},        // alone: not final
      {"ΑΣ'Α", "ασ'α"},  // an apostrophe does not end the word
      {"ΑΣ'", "ας'"},
      {"bad\xFF"
       "ABC\xC3",
       "bad\xFF"
       "abc\xC3"},  // ill-formed bytes pass through
      {"MiXeD 123", "mixed 123"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.want) << c.in;
}

TEST(ToLower, OneCodePoint) {
  EXPECT_EQ(lower_code_point(U'Z'), U'z');
  EXPECT_EQ(lower_code_point(U'Ǆ'), U'ǆ');
  EXPECT_EQ(lower_code_point(U'ǅ'), U'ǆ');
  EXPECT_EQ(lower_code_point(U'Ⴀ'), U'ⴀ');
  EXPECT_EQ(lower_code_point(U'𐐀'), U'𐐨');  // Deseret, outside the BMP
  EXPECT_EQ(lower_code_point(U'a'), U'a');
  EXPECT_EQ(lower_code_point(U'ı'), U'ı');
}

TEST(UnicodeSpace, TrimAndSplit) {
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", nel = "\xC2\x85";
  EXPECT_EQ(trim_unicode_space(" \t\n" + nbsp + "x y" + ideographic + "\r"), "x y");
  EXPECT_EQ(trim_unicode_space(nbsp + ideographic), "");
  EXPECT_EQ(trim_unicode_space(""), "");
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "x"),
            "\xE2\x80\x8B"
            "x");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode_space("x\xFF "), "x\xFF");

  using W = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_space("  node   --inspect\tserver.js  "),
            (W{"node", "--inspect", "server.js"}));
  EXPECT_EQ(split_unicode_space("a" + nbsp + "b" + nel +
                                "c\xE2\x80\xA8"
                                "d"),
            (W{"a", "b", "c", "d"}));
  EXPECT_EQ(split_unicode_space(" \t "), W{});
  EXPECT_EQ(split_unicode_space(""), W{});
  EXPECT_EQ(split_unicode_space("a\u200Bb"), W{"a\u200Bb"});  // zero-width space is no space
  EXPECT_EQ(split_unicode_space("\xC2 x"),
            (W{"\xC2", "x"}));  // a cut sequence is a word, not space
}

TEST(Split, EveryPieceBetweenSeparators) {
  using W = std::vector<std::string_view>;
  EXPECT_EQ(split("a//b", '/'), (W{"a", "", "b"}));
  EXPECT_EQ(split("/a/", '/'), (W{"", "a", ""}));
  EXPECT_EQ(split("", ':'), W{""});
  EXPECT_EQ(split("1.2.3", '.'), (W{"1", "2", "3"}));
}

TEST(UnicodeSpace, EveryWhiteSpaceCodePoint) {
  std::vector<char32_t> yes = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                               0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0x2000; c <= 0x200A; ++c) yes.push_back(c);
  for (char32_t c : yes) EXPECT_TRUE(is_unicode_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {0x08, 0x1C, 0x1F, 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x78})
    EXPECT_FALSE(is_unicode_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Utf8, DecodeAndRepair) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},  // a cut sequence is one maximal subpart
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x98", r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.want);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.want);
  }
  std::string out;
  for (char32_t cp : {U'a', U'é', U'€', U'😀'}) append_utf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(Cut, AtCharacterBoundaries) {
  const std::string s = "aé€😀";  // 1 + 2 + 3 + 4 bytes
  EXPECT_EQ(count_chars(s), 4u);
  EXPECT_EQ(cut_chars(s, 0), "");
  EXPECT_EQ(cut_chars(s, 2), "aé");
  EXPECT_EQ(cut_chars(s, 4), s);
  EXPECT_EQ(cut_chars(s, 99), s);
  struct Case {
    std::size_t max;
    const char* want;
  };
  for (auto [max, want] : std::initializer_list<Case>{{0, ""},
                                                      {1, "a"},
                                                      {2, "a"},
                                                      {3, "aé"},
                                                      {5, "aé"},
                                                      {6, "aé€"},
                                                      {9, "aé€"},
                                                      {10, s.c_str()}}) {
    EXPECT_EQ(cut_bytes(s, max), want) << max;
  }
  // Ill-formed subparts count as one character each and are not split.
  const std::string bad = "x\xE2\x82y";
  EXPECT_EQ(count_chars(bad), 3u);
  EXPECT_EQ(cut_chars(bad, 2), "x\xE2\x82");
  EXPECT_EQ(cut_bytes(bad, 2), "x");
}

TEST(Cut, CommandOfOneHundredSixtyCharacters) {
  std::string cmd;
  for (int i = 0; i < 200; ++i) cmd += "ж";
  const auto cut = cut_chars(cmd, 160);
  EXPECT_EQ(cut.size(), 320u);
  EXPECT_TRUE(is_valid_utf8(cut));
}

}  // namespace
}  // namespace brevolin
