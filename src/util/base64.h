// Standard Base64 (A–Z, a–z, 0–9, "+", "/", with "=" padding), strict on decoding: padding must
// be present and canonical, nothing but the alphabet is accepted, and unused bits must be zero.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace brevolin {

std::string base64_encode(std::string_view bytes);

struct Base64Error {
  std::string text;  // "Invalid symbol 61, offset 4." and the like, shown to the user as it is
};

// The decoded bytes, or the first fault found scanning from the start.
std::variant<std::string, Base64Error> base64_decode(std::string_view text);

}  // namespace brevolin
