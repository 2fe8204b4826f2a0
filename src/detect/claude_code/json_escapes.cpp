#include "detect/claude_code/json_escapes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevolin {

namespace {

bool is_hex(char ch) { return (ch >= '0' && ch <= '9') || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f'); }

unsigned hex4(const char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char ch = p[i];
    v = v * 16 + static_cast<unsigned>(ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10);
  }
  return v;
}

// The escape at p (p[0] is the backslash): its length, or 0 when it is not a valid JSON escape.
// A \u escape of a high surrogate must be followed by one of a low surrogate.
std::size_t escape_length(const char* p, const char* end) {
  if (end - p < 2) return 0;
  switch (p[1]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return 2;
    case 'u':
      break;
    default:
      return 0;
  }
  if (end - p < 6 || !is_hex(p[2]) || !is_hex(p[3]) || !is_hex(p[4]) || !is_hex(p[5])) return 0;
  const unsigned cp = hex4(p + 2);
  if (cp >= 0xDC00 && cp <= 0xDFFF) return 0;
  if (cp < 0xD800 || cp > 0xDBFF) return 6;
  if (end - p < 12 || p[6] != '\\' || p[7] != 'u' || !is_hex(p[8]) || !is_hex(p[9]) || !is_hex(p[10]) ||
      !is_hex(p[11]))
    return 0;
  const unsigned low = hex4(p + 8);
  return low >= 0xDC00 && low <= 0xDFFF ? 12 : 0;
}

// Bit i set when p[i] is a backslash, when it may follow one ("\\/bfnrtu), and when it is a u.
struct BlockMasks {
  std::uint64_t backslash = 0;
  std::uint64_t allowed = 0;
  std::uint64_t u = 0;
};

BlockMasks block_masks(const char* p) {
  BlockMasks m;
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto eq = [&](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    auto bits = [](__m128i v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v))); };
    const __m128i bs = eq('\\');
    const __m128i u = eq('u');
    const __m128i ok = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(bs, u), _mm_or_si128(eq('"'), eq('/'))),
        _mm_or_si128(_mm_or_si128(eq('b'), eq('f')), _mm_or_si128(_mm_or_si128(eq('n'), eq('r')), eq('t'))));
    m.backslash |= bits(bs) << (16 * i);
    m.allowed |= bits(ok) << (16 * i);
    m.u |= bits(u) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const char c = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '\\') m.backslash |= bit;
    if (c == 'u') m.u |= bit;
    if (std::string_view("\"\\/bfnrtu").find(c) != std::string_view::npos) m.allowed |= bit;
  }
#endif
  return m;
}

}  // namespace

bool valid_json_escapes(const char* data, const char* end) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  std::uint64_t carry = 0;     // the first byte of the next block is escaped
  const char* checked = data;  // \u escapes before this were checked as part of a pair
  char tail[64];
  for (const char* p = data; p < end; p += 64) {
    const char* block = p;
    if (end - p < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, static_cast<std::size_t>(end - p));
      block = tail;
    }
    const BlockMasks masks = block_masks(block);
    std::uint64_t backslash = masks.backslash & ~carry;
    const std::uint64_t follows = backslash << 1 | carry;
    const std::uint64_t odd_starts = backslash & ~kEven & ~follows;
    std::uint64_t even_sequences = 0;
    carry = __builtin_uaddll_overflow(odd_starts, backslash,
                                      reinterpret_cast<unsigned long long*>(&even_sequences));
    const std::uint64_t escaped = (kEven ^ (even_sequences << 1)) & follows;
    if (escaped & ~masks.allowed) return false;
    for (std::uint64_t u = escaped & masks.u; u != 0; u &= u - 1) {
      const char* q = p + __builtin_ctzll(u) - 1;  // its backslash, maybe the previous block's last byte
      if (q < checked) continue;
      const std::size_t n = escape_length(q, end);
      if (n == 0) return false;
      checked = q + n;
    }
  }
  // A backslash at the very end escapes nothing.
  return carry == 0;
}

}  // namespace brevolin
