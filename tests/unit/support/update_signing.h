// What a release server holds, made by the test: a minisign key pair, signatures, gzip tarballs
// and the manifest. Key and signature layouts follow minisign's own files.
#pragma once

#include <sodium.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "util/base64.h"

namespace brevolin::testing {

// An Ed25519 key pair plus 8 random bytes used as the key id; the id is carried in the public line
// and in every signature so a verifier can match them.
struct SigningKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  static SigningKey generate() {
    // No libsodium call may run before sodium_init succeeds, so failure stops the test process
    // outright.
    if (sodium_init() < 0) std::abort();
    SigningKey k;
    randombytes_buf(k.id.data(), k.id.size());
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    return k;
  }
  // Expects the 8 id bytes followed by the secret key, as key_file concatenates them; the public
  // key is recomputed from the secret key rather than stored.
  static SigningKey from_secret(const std::string& id_and_sk) {  // as key_file() writes it
    if (sodium_init() < 0) std::abort();
    SigningKey k;
    std::memcpy(k.id.data(), id_and_sk.data(), 8);
    std::memcpy(k.sk.data(), id_and_sk.data() + 8, k.sk.size());
    crypto_sign_ed25519_sk_to_pk(k.pk.data(), k.sk.data());
    return k;
  }
  std::string key_file() const {
    return std::string(reinterpret_cast<const char*>(id.data()), 8) +
           std::string(reinterpret_cast<const char*>(sk.data()), sk.size());
  }

  // The Base64 line of the .pub file.
  std::string public_line() const {
    // The "Ed" marker, then the 8-byte id, then the 32-byte public key: 42 bytes before Base64.
    std::string raw = "Ed" + bytes(id) + bytes(pk);
    return base64_encode(raw);
  }

  // A minisign signature file over `data`, prehashed ("ED") unless `legacy`.
  std::string sign(const std::string& data, const std::string& trusted_comment,
                   bool legacy = false) const {
    std::string signed_bytes = data;
    // Prehashed mode signs the 64-byte BLAKE2b hash of the data (crypto_generichash, largest
    // output, no key) instead of the data itself; legacy mode signs the raw bytes.
    if (!legacy) {
      unsigned char hash[crypto_generichash_BYTES_MAX];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      signed_bytes.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                         signed_bytes.size(), sk.data());
    std::string sig_bytes(reinterpret_cast<const char*>(sig), sizeof sig);
    // The global signature covers the first signature followed by the trusted comment, so altering
    // the trusted comment makes it fail to verify.
    std::string global_input = sig_bytes + trusted_comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), sk.data());
    // Four lines: untrusted comment, Base64 of marker plus id plus 64-byte signature, the trusted
    // comment, and Base64 of the global signature.
    return "untrusted comment: signature from minisign secret key\n" +
           base64_encode(std::string(legacy ? "Ed" : "ED") + bytes(id) + sig_bytes) +
           "\ntrusted comment: " + trusted_comment + "\n" +
           base64_encode(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
  }

  // The manifest's "signature" value for a release of `version`.
  std::string manifest_signature(const std::string& data, const std::string& version) const {
    // The whole four-line signature file is Base64-encoded once more so it fits in one JSON
    // string; its trusted comment names the file and the version.
    return base64_encode(
        sign(data, "timestamp:1760000000\tfile:brevolin.tar.gz\tversion:" + version));
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
};

// A ustar archive built entry by entry.
struct TarBuilder {
  std::string out;

  void add(const std::string& name, char type, const std::string& data = "",
           const std::string& link = "", unsigned mode = 0644) {
    // The header starts zero-filled, so unset fields and string terminators are NULs; name and
    // link target are cut at 100 bytes, which is what long_name is for.
    char h[512] = {};
    std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 100));
    // Numeric fields are zero-padded octal with a NUL in their last byte; mode 0644 becomes
    // "0000644".
    std::snprintf(h + 100, 8, "%07o", mode);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011lo",
                  static_cast<unsigned long>(carries(type) ? data.size() : 0));
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = type;
    std::memcpy(h + 157, link.data(), std::min<std::size_t>(link.size(), 100));
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum is the byte sum of the header with its own 8 bytes counted as spaces, written
    // as six octal digits and a NUL, which leaves the eighth byte a space.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    out.append(h, 512);
    if (carries(type)) {
      out += data;
      // Pads the body to the next 512-byte boundary: 700 bytes gives 700 % 512 = 188, so 324
      // zeros; exactly 512 bytes gives none.
      out.append((512 - data.size() % 512) % 512, '\0');
    }
  }
  void file(const std::string& name, const std::string& data, unsigned mode = 0644) {
    add(name, '0', data, "", mode);
  }
  void symlink(const std::string& name, const std::string& target) {
    add(name, '2', "", target, 0777);
  }
  // A GNU long-name header, naming the entry that should follow it.
  void long_name(const std::string& name) { add("././@LongLink", 'L', name + '\0'); }
  // Only regular files and long-name records have a size and a body; a symlink keeps its target in
  // the header with size 0.
  static bool carries(char type) { return type == '0' || type == 'L'; }

  std::string gzip() const {
    // Two 512-byte zero blocks mark the end of the archive.
    std::string tar = out + std::string(1024, '\0');
    z_stream z{};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound plus slack so that a single deflate with Z_FINISH can finish; the
    // string is then trimmed to total_out.
    std::string gz(deflateBound(&z, tar.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(tar.data());
    z.avail_in = static_cast<uInt>(tar.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    deflate(&z, Z_FINISH);
    gz.resize(z.total_out);
    deflateEnd(&z);
    return gz;
  }
};

// Builds a manifest with one platform entry keyed by platform, holding url and signature, with
// every value pasted in as given.
inline std::string release_manifest(const std::string& version, const std::string& platform,
                                    const std::string& url, const std::string& signature,
                                    const std::string& notes = "Faster.") {
  return R"({"version":")" + version + R"(","notes":")" + notes +
         R"(","pub_date":"2026-12-01T00:00:00Z","platforms":{")" + platform + R"(":{"url":")" +
         url + R"(","signature":")" + signature + R"("}}})";
}

}  // namespace brevolin::testing
