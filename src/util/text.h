// UTF-8 text helpers. Process names, commands, paths and device names arrive as raw bytes, so
// every helper accepts invalid UTF-8: an ill-formed sequence counts as one character (as one
// U+FFFD would after repair) and is never split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

// One character decoded at byte offset `at` of `text` (at < text.size()). An ill-formed
// sequence gives valid = false, cp = U+FFFD and the length of its maximal subpart (at least 1).
struct Utf8Char {
  char32_t cp;
  std::size_t len;
  bool valid;
};
Utf8Char decode_utf8(std::string_view text, std::size_t at);

void append_utf8(std::string& out, char32_t cp);
bool is_valid_utf8(std::string_view text);
// Replaces each maximal ill-formed subpart by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Unicode lower case of one code point (the simple, one-to-one mapping).
char32_t lower_code_point(char32_t cp);
// Full Unicode lower-casing from built-in tables, so the same in every locale (a Turkish locale
// must not turn "I" into "ı" in a command line we match against): "İ" becomes "i̇" and a
// word-final "Σ" becomes "ς". Ill-formed bytes are copied unchanged.
std::string to_lower(std::string_view text);
// ASCII lower case for protocol and file-format words: A–Z become a–z, every other byte stays,
// whatever the locale.
std::string ascii_lower(std::string_view text);
// Without the ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view trim_ascii_space(std::string_view text);

// The value of one hexadecimal digit, or -1 for any other character.
int hex_digit(char c);

// The White_Space property: U+0009–000D, U+0020, U+0085, U+00A0, U+1680, U+2000–200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t cp);
std::string_view trim_unicode_space(std::string_view text);
// The pieces between separators: "a//b" gives a, "", b; "" gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);
// Words between runs of white space; leading and trailing white space give no empty words.
std::vector<std::string_view> split_unicode_space(std::string_view text);

// Number of characters.
std::size_t count_chars(std::string_view text);
// The longest prefix of at most `max_chars` characters.
std::string_view cut_chars(std::string_view text, std::size_t max_chars);
// The longest prefix of at most `max_bytes` bytes that does not end inside a character.
std::string_view cut_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace brevolin
