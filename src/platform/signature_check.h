// Checking a minisign signature with the verifier's Ed25519 public key.
#pragma once

#include <string>
#include <string_view>

#include "util/minisign.h"

namespace brevolin {

enum class SignatureCheck {
  valid,
  wrong_key,   // signed with another key than ours (the key ids differ)
  legacy,      // "Ed" signatures over the raw data are not accepted: only prehashed "ED" ones
  invalid,     // the signature or the trusted comment's signature does not verify
  unreadable,  // the signed file could not be read
};

// Over bytes in memory, or over a file read in chunks (an artifact may be large).
SignatureCheck check_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                               std::string_view data);
SignatureCheck check_file_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                                    const std::string& path);

}  // namespace brevolin
