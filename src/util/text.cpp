/*
 * Decodes, repairs, lower-cases, trims, splits and cuts UTF-8 byte strings, and accepts ill-formed
 * input throughout. Every routine that walks text steps by the len that decode_utf8 reports, so an
 * ill-formed run always moves as one unit. Lower-casing reads sorted range tables: in_ranges
 * answers cased and case-ignorable questions, and lower_code_point maps a code point through runs
 * that carry a stride and a delta. to_lower keeps after_cased from one character to the next and
 * pairs it with a forward look in no_cased_after to choose the form of sigma.
 */
#include "util/text.h"

#include <algorithm>

#include "util/text_lower_table.h"

namespace brevolin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The tables must be sorted by first and must not overlap. upper_bound finds the first range that
// starts after cp, so only the range before it can hold cp. Example: with {10–20} and {30–40}, cp
// 25 lands before {30–40}; 25 is past 20, so the answer is false.
bool in_ranges(const text_detail::CodeRange* ranges, std::size_t count, char32_t cp) {
  const auto* end = ranges + count;
  const auto* it = std::upper_bound(
      ranges, end, cp, [](char32_t c, const text_detail::CodeRange& r) { return c < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

bool is_cased(char32_t cp) { return in_ranges(text_detail::kCased, text_detail::kCasedCount, cp); }

bool is_case_ignorable(char32_t cp) {
  return in_ranges(text_detail::kCaseIgnorable, text_detail::kCaseIgnorableCount, cp);
}

// Final_Sigma, the part after the sigma: no cased letter follows it, looking past
// case-ignorable characters. (The part before is tracked while lower-casing.)
bool no_cased_after(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    if (c.valid && is_cased(c.cp)) return false;
    // An ill-formed sequence, or any character that is neither cased nor case-ignorable, ends the
    // look and counts as no cased letter after.
    if (!c.valid || !is_case_ignorable(c.cp)) return true;
    i += c.len;
  }
  return true;
}

bool is_ascii_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

bool is_ascii_case_ignorable(unsigned char b) {
  return b == '\'' || b == '.' || b == ':' || b == '^' || b == '`';
}

}  // namespace

// The caller must ensure at < text.size(); nothing here checks the first byte's index.
Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need;
  char32_t cp;
  // Only the second byte has a narrowed range, and only for the leads E0, ED, F0 and F4; later
  // bytes take the full 80–BF range.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out, and so are F5–FF and bare continuation bytes; all of them fall to the
  // one-byte invalid case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k) {
    // len already counts the lead and the continuation bytes accepted so far, which is the maximal
    // subpart. Example: "\xE2\x82A" gives {FFFD, 2, false}, so 'A' is decoded on its own next.
    if (at + len >= text.size()) return {kReplacement, len, false};
    const unsigned char b = byte(at + len);
    const bool ok = k == 0 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return {kReplacement, len, false};
    // Example: E2 82 AC gives cp 2, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, len, true};
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF become U+FFFD, so the output is always well-formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    if (!c.valid) return false;
    i += c.len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    if (c.valid)
      out.append(text.substr(i, c.len));
    else
      append_utf8(out, kReplacement);
    i += c.len;
  }
  return out;
}

char32_t lower_code_point(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const auto* runs = text_detail::kLowerRuns;
  const auto* end = runs + text_detail::kLowerRunsCount;
  const auto* it = std::upper_bound(
      runs, end, cp, [](char32_t c, const text_detail::LowerRun& r) { return c < r.first; });
  if (it == runs) return cp;
  const auto& run = *(it - 1);
  // A run maps only every stride-th code point counted from first. With first 0x100 and stride 2,
  // 0x102 is mapped and 0x101 is returned unchanged.
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  // delta may be negative; widening to int64 lets it subtract without unsigned wrap.
  return static_cast<char32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_cased = false;  // a cased letter precedes, past case-ignorable characters
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // ASCII bytes skip decoding. Letters set after_cased, the five case-ignorable punctuation
    // bytes leave it as it is, and every other byte clears it.
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      if (is_ascii_letter(b))
        after_cased = true;
      else if (!is_ascii_case_ignorable(b))
        after_cased = false;
      ++i;
      continue;
    }
    Utf8Char c = decode_utf8(text, i);
    if (!c.valid) {
      out.append(text.substr(i, c.len));
    } else if (c.cp == 0x130) {  // capital I with dot above keeps its dot as a combining mark
      out += "i\xCC\x87";
    } else if (c.cp == 0x3A3) {
      // Final form U+03C2 needs a cased letter before (after_cased) and none after. Example: in
      // "ΟΔΟΣ" the last Σ gives ς, while in "ΣΑ" the Σ gives σ because after_cased is false.
      append_utf8(out, after_cased && no_cased_after(text, i + c.len) ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, lower_code_point(c.cp));
    }
    // The state comes from the source code point, not the lowered one. Copied ill-formed bytes
    // clear it.
    if (c.valid && is_cased(c.cp))
      after_cased = true;
    else if (!c.valid || !is_case_ignorable(c.cp))
      after_cased = false;
    i += c.len;
  }
  return out;
}

bool is_unicode_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // Covers U+2000 through U+200A as one range.
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Utf8Char c = decode_utf8(text, begin);
    // An ill-formed sequence stops the leading trim and is kept as content.
    if (!c.valid || !is_unicode_space(c.cp)) break;
    begin += c.len;
  }
  std::size_t end = begin;  // one past the last character that is not white space
  // The scan runs forward from begin, because ill-formed input cannot be split into characters
  // from the end. If everything is space, begin equals the size and the result is empty.
  for (std::size_t i = begin; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    i += c.len;
    if (!c.valid || !is_unicode_space(c.cp)) end = i;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(separator, at);
    // A count of npos takes the rest of the text, so "a," gives "a" and then a trailing empty
    // piece.
    out.push_back(text.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) return out;
    at = next + 1;
  }
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    // Ill-formed bytes count as word content, never as separators.
    const bool space = c.valid && is_unicode_space(c.cp);
    if (space && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += c.len;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  // Each ill-formed subpart counts as one character.
  for (std::size_t i = 0; i < text.size(); i += decode_utf8(text, i).len) ++n;
  return n;
}

std::string_view cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) i += decode_utf8(text, i).len;
  return text.substr(0, i);
}

std::string_view cut_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = decode_utf8(text, i).len;
    // Stops before a character that would cross the limit. Example: "aé" (61 C3 A9) with max 2
    // keeps 'a', because 1 + 2 > 2.
    if (i + len > max_bytes) break;
    i += len;
  }
  return text.substr(0, i);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes at or above 0x80 are never space here, so a multibyte character at either end stays whole.
std::string_view trim_ascii_space(std::string_view text) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace brevolin
