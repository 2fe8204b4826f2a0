/*
 * Reads the layout of minisign key and signature files. Text is split into lines, the relevant
 * lines are Base64-decoded, and each decoded record is checked for its exact length and algorithm
 * tag before its bytes are copied into fixed arrays. A key that fails gives an empty optional, and
 * a signature file that fails gives a reason string. trusted_comment_version then picks one field
 * out of a parsed trusted comment.
 */
#include "util/minisign.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/base64.h"

namespace brevolin {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  // A final newline yields no empty last line, but blank lines inside the text are kept, so
  // "a\n\nb" gives three lines.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::optional<std::string> decode(std::string_view b64) {
  auto bytes = base64_decode(b64);
  if (auto* s = std::get_if<std::string>(&bytes)) return std::move(*s);
  return std::nullopt;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  // Copies exactly N bytes, so each caller checks the decoded length before calling it.
  std::memcpy(out.data(), from.data(), N);
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  auto all = lines(text);
  while (!all.empty() && all.back().empty()) all.pop_back();
  if (all.empty()) return std::nullopt;
  auto bytes = decode(all.back());
  // "Ed", the 8-byte key id, the 32-byte key.
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::variant<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  auto all = lines(text);
  while (!all.empty() && all.back().empty()) all.pop_back();
  // Once trailing blank lines are dropped there must be exactly four lines. The untrusted prefix
  // needs no space after its colon, but the trusted one does.
  if (all.size() != 4 || all[0].substr(0, kUntrusted.size()) != kUntrusted ||
      all[2].substr(0, kTrusted.size()) != kTrusted)
    return std::string("the signature is not a minisign signature file");
  auto sig = decode(all[1]);
  // Algorithm ("ED" or the legacy "Ed"), key id, signature.
  if (!sig || sig->size() != 74 || (sig->compare(0, 2, "ED") != 0 && sig->compare(0, 2, "Ed") != 0))
    return std::string("the signature line does not decode");
  auto global = decode(all[3]);
  if (!global || global->size() != 64) return std::string("the global signature does not decode");
  MinisignSignature out;
  // Of the two accepted tags, only "ED" has 'D' as its second byte.
  out.prehashed = (*sig)[1] == 'D';
  copy_bytes(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*sig).substr(10, 64));
  out.trusted_comment = std::string(all[2].substr(kTrusted.size()));
  copy_bytes(out.global_signature, *global);
  return out;
}

std::optional<std::string> trusted_comment_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t at = 0;
  while (at < comment.size()) {
    while (at < comment.size() && is_space(comment[at])) ++at;
    std::size_t end = at;
    while (end < comment.size() && !is_space(comment[end])) ++end;
    std::string_view field = comment.substr(at, end - at);
    // The first field that starts with "version:" and has text after it wins: "timestamp:1
    // version:1.4.0" gives "1.4.0", and a bare "version:" is passed over.
    if (field.substr(0, kField.size()) == kField && field.size() > kField.size())
      return std::string(field.substr(kField.size()));
    at = end;
  }
  return std::nullopt;
}

}  // namespace brevolin
