/*
 * Encodes bytes as padded standard Base64 and decodes it strictly in two passes. The first pass
 * checks each symbol against a reverse table built at compile time, the place of each '=', the
 * length and the unused bits, so a bad text yields an error naming the first faulty symbol and its
 * offset. Only a text that passes is decoded, by a second pass that accumulates bits.
 */
#include "util/base64.h"

#include <array>
#include <cstdint>

namespace brevolin {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Every real symbol value is 0 to 63, so 0xFF cannot collide with one.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kInvalid;
  // Stops at 64 so the array's closing NUL is not entered as a symbol.
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr auto kValues = make_values();

Base64Error symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return {std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + "."};
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                            static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  // One or two trailing bytes become two or three symbols padded to four; the single byte 65 gives
  // "QQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::variant<std::string, Base64Error> base64_decode(std::string_view text) {
  const std::size_t length = text.size();
  // Start of the final four-symbol group: 4 for a length of 7 or 8, and 0 for an empty text.
  const std::size_t last_group = length == 0 ? 0 : (length - 1) / 4 * 4;
  std::size_t first_pad = std::string_view::npos;
  for (std::size_t p = 0; p < length; ++p) {
    const auto c = static_cast<unsigned char>(text[p]);
    if (c == '=') {
      // Padding belongs only after two or three symbols of the last group.
      if (p < last_group || p % 4 < 2)
        return symbol_error("Invalid symbol ", c,
                            first_pad == std::string_view::npos ? p : first_pad);
      if (first_pad == std::string_view::npos) first_pad = p;
      continue;
    }
    if (kValues[c] == kInvalid) return symbol_error("Invalid symbol ", c, p);
    // A symbol that comes after padding is reported as the misplaced '=' at the first pad's
    // offset.
    if (first_pad != std::string_view::npos) return symbol_error("Invalid symbol ", '=', first_pad);
  }

  const std::size_t symbols = first_pad == std::string_view::npos ? length : first_pad;
  const std::size_t leftover = symbols % 4;
  if (leftover == 1) return Base64Error{"Invalid input length: " + std::to_string(symbols)};
  // A short group must be padded to exactly four: "QQ=" has two symbols and one pad and fails
  // here.
  if (leftover != 0 && leftover + (length - symbols) != 4) return Base64Error{"Invalid padding"};
  if (leftover != 0) {
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    // Two symbols carry 12 bits of which 8 are used, leaving the low 4 bits of the last symbol;
    // three carry 18 of which 16 are used, leaving 2.
    const std::uint8_t unused_bits = leftover == 2 ? 0x0F : 0x03;
    if (kValues[last] & unused_bits) return symbol_error("Invalid last symbol ", last, symbols - 1);
  }

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t p = 0; p < symbols; ++p) {
    // Only the low bits are read back, so bits shifted out of the 32-bit accumulator do not
    // matter.
    acc = acc << 6 | kValues[static_cast<unsigned char>(text[p])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  return out;
}

}  // namespace brevolin
