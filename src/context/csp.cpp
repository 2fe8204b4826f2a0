/*
 * Builds the policy text every served page carries, and computes the SHA-256 hash sources through
 * libsodium that a host adds to script-src for its inline scripts.
 */
#include "context/csp.h"

#include <sodium.h>

namespace brevolin {

// Each hash is added after 'self' with a space: one hash H gives "script-src 'self' H".
std::string content_security_policy(const std::vector<std::string>& script_hashes) {
  std::string script_src = "script-src 'self'";
  for (const auto& h : script_hashes) script_src += " " + h;
  return "default-src 'self'; img-src 'self' data: asset:; style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; " +
         script_src + "; connect-src 'self' ipc: " + std::string(kBridgeOrigin);
}

// The hash covers the exact bytes given. Standard padded Base64 of the 32-byte digest is 44
// characters, and the ENCODED_LEN buffer also holds the terminator.
std::string script_hash_source(std::string_view script_text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script_text.data()),
                     script_text.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

}  // namespace brevolin
