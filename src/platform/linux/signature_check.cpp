/*
 * Verifies minisign signatures with libsodium. The data or file is hashed with BLAKE2b-512, the
 * Ed25519 signature over that hash is checked, and then the global signature over the signature
 * plus the trusted comment is checked. precheck runs first and settles the cases that need no
 * hashing: libsodium failing to start, a key id mismatch, and signatures not made over a prehash,
 * which are reported as legacy. check_file_signature streams the file in 64 KiB blocks, so the
 * whole file is never held in memory.
 */
#include "platform/signature_check.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "util/unique_fd.h"

namespace brevolin {
namespace {

bool sodium_ready() {
  // The function-local static runs sodium_init once. A negative return is its failure and turns
  // every later check into invalid.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

SignatureCheck check_hash(const MinisignPublicKey& key, const MinisignSignature& sig,
                          const unsigned char (&hash)[crypto_generichash_BYTES_MAX]) {
  // Both verifications must pass, so a valid file signature with a tampered trusted comment is
  // still invalid.
  if (crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data()) != 0)
    return SignatureCheck::invalid;
  // The trusted comment (with the signed version) is covered by the global signature.
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return SignatureCheck::invalid;
  return SignatureCheck::valid;
}

std::optional<SignatureCheck> precheck(const MinisignPublicKey& key, const MinisignSignature& sig) {
  if (!sodium_ready()) return SignatureCheck::invalid;
  if (sig.key_id != key.key_id) return SignatureCheck::wrong_key;
  if (!sig.prehashed) return SignatureCheck::legacy;
  // nullopt means no early answer, and the caller goes on to hash.
  return std::nullopt;
}

}  // namespace

SignatureCheck check_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                               std::string_view data) {
  if (auto early = precheck(key, sig)) return *early;
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), nullptr, 0);
  return check_hash(key, sig, hash);
}

SignatureCheck check_file_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                                    const std::string& path) {
  if (auto early = precheck(key, sig)) return *early;
  // O_NOFOLLOW makes the open fail when the last path component is a symlink, and that case is
  // reported as unreadable.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return SignatureCheck::unreadable;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(fd.get(), buf.data(), buf.size());
    // A read error partway through gives unreadable rather than a check of a partial hash.
    if (n < 0) return SignatureCheck::unreadable;
    if (n == 0) break;
    crypto_generichash_update(&state, buf.data(), static_cast<std::size_t>(n));
  }
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, hash, sizeof hash);
  return check_hash(key, sig, hash);
}

}  // namespace brevolin
