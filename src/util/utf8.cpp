#include "util/utf8.h"

#include <glib.h>

#include <memory>

namespace brevolin {
namespace {

// Length of the valid UTF-8 sequence at s[i], and its code point; 0 when it is invalid there.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  out = cp;
  return len;
}

// Bytes of the maximal invalid subpart at s[i]: a lead byte followed by the continuation bytes
// that were still acceptable, so "\xE2\x82" followed by "A" loses only two bytes.
std::size_t invalid_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  const std::size_t want = b0 >= 0xF0 && b0 <= 0xF4   ? 4
                          : b0 >= 0xE0 && b0 <= 0xEF ? 3
                          : b0 >= 0xC2 && b0 <= 0xDF ? 2
                                                     : 1;
  std::size_t n = 1;
  while (n < want && i + n < s.size()) {
    // Extending by one more byte must still be a prefix of some valid sequence.
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < 0x80 || b > 0xBF) break;
    if (n == 1) {
      if ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) || (b0 == 0xF0 && b < 0x90) ||
          (b0 == 0xF4 && b > 0x8F))
        break;
    }
    ++n;
  }
  return n;
}

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    const std::size_t n = decode_one(bytes, i, cp);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalid_length(bytes, i);
    }
  }
  return out;
}

std::string utf8_lower(std::string_view text) {
  if (all_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const std::string valid = utf8_lossy(text);
  // GLib applies the full mappings of SpecialCasing, which a per-code-point table would miss.
  std::unique_ptr<gchar, decltype(&g_free)> lower(
      g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())), &g_free);
  return lower ? std::string(lower.get()) : valid;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> split_unicode_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < text.size()) {
    char32_t cp = 0xFFFD;
    std::size_t n = decode_one(text, i, cp);
    if (n == 0) n = 1;  // a stray byte is part of a word
    if (is_unicode_space(cp)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_scalars) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < max_scalars && i < text.size(); ++count) {
    char32_t cp;
    const std::size_t n = decode_one(text, i, cp);
    i += n == 0 ? 1 : n;
  }
  return text.substr(0, i);
}

}  // namespace brevolin
