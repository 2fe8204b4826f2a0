#include "detect/claude_code/json_escapes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brevolin {

namespace {

bool is_hex(char ch) {
  return (ch >= '0' && ch <= '9') || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f');
}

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
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return 2;
    case 'u': break;
    default: return 0;
  }
  if (end - p < 6 || !is_hex(p[2]) || !is_hex(p[3]) || !is_hex(p[4]) || !is_hex(p[5])) return 0;
  const unsigned cp = hex4(p + 2);
  if (cp >= 0xDC00 && cp <= 0xDFFF) return 0;
  if (cp < 0xD800 || cp > 0xDBFF) return 6;
  if (end - p < 12 || p[6] != '\\' || p[7] != 'u' || !is_hex(p[8]) || !is_hex(p[9]) ||
      !is_hex(p[10]) || !is_hex(p[11]))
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
    auto bits = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
    };
    const __m128i bs = eq('\\');
    const __m128i u = eq('u');
    const __m128i ok =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(bs, u), _mm_or_si128(eq('"'), eq('/'))),
                     _mm_or_si128(_mm_or_si128(eq('b'), eq('f')),
                                  _mm_or_si128(_mm_or_si128(eq('n'), eq('r')), eq('t'))));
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

// The scan over 64-byte blocks; `masks` classifies one block. Inlined into each caller so the
// block classifier can use the instructions its caller was built for.
template <typename Masks>
__attribute__((always_inline)) inline bool scan_escapes(const char* data, const char* end,
                                                        Masks masks) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  std::uint64_t carry = 0;     // the first byte of the next block is escaped
  const char* checked = data;  // \u escapes before this were checked as part of a pair
  alignas(64) char tail[64];
  for (const char* p = data; p < end; p += 64) {
    const char* block = p;
    if (end - p < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, static_cast<std::size_t>(end - p));
      block = tail;
    }
    const BlockMasks m = masks(block);
    const std::uint64_t backslash = m.backslash & ~carry;
    const std::uint64_t follows = backslash << 1 | carry;
    const std::uint64_t odd_starts = backslash & ~kEven & ~follows;
    unsigned long long even_sequences = 0;
    carry = __builtin_uaddll_overflow(odd_starts, backslash, &even_sequences);
    const std::uint64_t escaped =
        (kEven ^ (static_cast<std::uint64_t>(even_sequences) << 1)) & follows;
    if (escaped & ~m.allowed) return false;
    for (std::uint64_t u = escaped & m.u; u != 0; u &= u - 1) {
      const char* q =
          p + __builtin_ctzll(u) - 1;  // its backslash, maybe the previous block's last byte
      if (q < checked) continue;
      const std::size_t n = escape_length(q, end);
      if (n == 0) return false;
      checked = q + n;
    }
  }
  // A backslash at the very end escapes nothing.
  return carry == 0;
}

#if defined(__x86_64__)
// One table lookup per nibble classifies 32 bytes at once: bit g of the high-nibble table marks
// the group of 0x2_ (" /), 0x5_ (\\), 0x6_ (b f n) or 0x7_ (r t u); the low-nibble table holds the
// groups in which that low nibble is allowed.
__attribute__((target("avx2"))) bool valid_escapes_avx2(const char* data, const char* end) {
  return scan_escapes(
      data, end, [](const char* p) __attribute__((target("avx2"))) {
        const __m256i hi_table =
            _mm256_setr_epi8(0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0,  //
                             0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i lo_table =
            _mm256_setr_epi8(0, 0, 13, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1,  //
                             0, 0, 13, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1);
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        BlockMasks m;
        for (int i = 0; i < 2; ++i) {
          const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
          const __m256i hi =
              _mm256_shuffle_epi8(hi_table, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble));
          const __m256i lo = _mm256_shuffle_epi8(lo_table, _mm256_and_si256(b, nibble));
          const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(hi, lo), _mm256_setzero_si256());
          const auto bits = [](__m256i v) __attribute__((target("avx2"))) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
          };
          m.backslash |= bits(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\\'))) << (32 * i);
          m.u |= bits(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('u'))) << (32 * i);
          m.allowed |= ~bits(none) << (32 * i) & (0xFFFFFFFFull << (32 * i));
        }
        return m;
      });
}
#endif

}  // namespace

bool valid_json_escapes(const char* data, const char* end) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return valid_escapes_avx2(data, end);
#endif
  return valid_json_escapes_portable(data, end);
}

bool valid_json_escapes_portable(const char* data, const char* end) {
  return scan_escapes(data, end, block_masks);
}

}  // namespace brevolin
