/*
 * Checks valid_json_escapes and its portable variant against a slow reference that walks the text
 * one escape at a time. It runs both on hand-picked strings and then on 20000 seeded random
 * strings.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "detect/claude_code/json_escapes.h"

namespace brevolin {
namespace {

bool valid(const std::string& s) { return valid_json_escapes(s.data(), s.data() + s.size()); }

// One escape at a time, the obvious way.
bool reference(const std::string& s) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  auto u4 = [&](std::size_t i, unsigned& cp) {
    if (i + 6 > s.size() || s[i + 1] != 'u') return false;
    for (int k = 2; k < 6; ++k)
      if (!hex(s[i + k])) return false;
    cp = static_cast<unsigned>(std::stoul(s.substr(i + 2, 4), nullptr, 16));
    return true;
  };
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    if (std::string_view("\"\\/bfnrt").find(s[i + 1]) != std::string_view::npos) {
      i += 2;
      continue;
    }
    unsigned cp = 0, low = 0;
    if (!u4(i, cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (!u4(i + 6, low) || low < 0xDC00 || low > 0xDFFF) return false;
      i += 12;
    } else {
      i += 6;
    }
  }
  return true;
}

TEST(JsonEscapes, Examples) {
  EXPECT_TRUE(valid(""));
  EXPECT_TRUE(valid(R"(a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00)"));
  EXPECT_FALSE(valid(R"(\q)"));
  EXPECT_FALSE(valid("\\"));
  // A trailing backslash fails at offset 63 or 64, while a complete escape starting at offset 63
  // passes.
  EXPECT_FALSE(valid(std::string(63, 'x') + "\\"));
  EXPECT_FALSE(valid(std::string(64, 'x') + "\\"));
  EXPECT_TRUE(valid(std::string(63, 'x') + "\\\\"));
  EXPECT_TRUE(valid(std::string(63, 'x') + "\\u0041"));
  EXPECT_FALSE(valid(R"(\ud800)"));
  EXPECT_FALSE(valid(R"(\udc00)"));
  EXPECT_FALSE(valid(R"(\u12g4)"));
}

TEST(JsonEscapes, AgreesWithOneAtATime) {
  std::mt19937 rng(42);
  const std::string alphabet = "\\\\\\\\unqtx0D8Cd9Ea\"";
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 200, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    // Turning every backslash into \n or a surrogate pair makes these texts valid.
    if (round % 3 == 0) {  // mostly valid texts, so both answers occur
      std::string t;
      for (char c : s)
        t += c == '\\' ? std::string(rng() % 2 ? "\\n" : "\\ud83d\\ude00") : std::string(1, c);
      s = t;
    }
    ASSERT_EQ(valid(s), reference(s)) << s;
    ASSERT_EQ(valid_json_escapes_portable(s.data(), s.data() + s.size()), reference(s)) << s;
  }
}

}  // namespace
}  // namespace brevolin
