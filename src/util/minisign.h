// The minisign file formats: a public key (its Base64 line) and a signature file (untrusted
// comment, signature line, trusted comment, global signature). Only the layout is read here; the
// cryptography is the platform layer's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace brevolin {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};  // Ed25519
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the data
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// The key's Base64 line ("RWQ…"), or a whole .pub file whose last line it is. None when it does
// not decode to an Ed25519 key record.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// A signature file's text; on failure the reason, for the update's own failure text.
std::variant<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// The value of the "version:" field of a trusted comment (fields are separated by white space),
// none when it has none.
std::optional<std::string> trusted_comment_version(std::string_view trusted_comment);

}  // namespace brevolin
