/*
 * Parses the release manifest JSON and picks this platform's download from it; notes stay
 * optional. Each failure is a ManifestError whose flag tells a broken manifest from one that only
 * lacks this platform.
 */
#include "update/update_manifest.h"

#include "util/json_reader.h"

namespace brevolin {
namespace {

// A member that is missing counts the same as one that is not a string, so a numeric version reads
// as no version.
std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v || v->kind != json::Kind::string) return std::nullopt;
  return v->text;
}

}  // namespace

std::variant<ReleaseManifest, ManifestError> parse_release_manifest(std::string_view text,
                                                                    std::string_view platform_key) {
  auto parsed = json::parse(text);
  if (!parsed || parsed.value->kind != json::Kind::object)
    return ManifestError{true, "The release manifest is not valid JSON."};
  const json::Value& root = *parsed.value;
  ReleaseManifest m;
  auto version = text_member(root, "version");
  if (!version) return ManifestError{true, "The release manifest names no version."};
  m.version = *version;
  // Notes of another type are dropped without failing the parse.
  m.notes = text_member(root, "notes");
  const json::Value* platforms = root.find("platforms");
  if (!platforms || platforms->kind != json::Kind::object)
    return ManifestError{true, "The release manifest lists no platforms."};
  // Only a missing or non-object entry for this platform is marked not invalid. An entry that is
  // present but lacks url or signature is invalid.
  const json::Value* entry = platforms->find(platform_key);
  if (!entry || entry->kind != json::Kind::object)
    return ManifestError{false,
                         "The release has no download for " + std::string(platform_key) + "."};
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature)
    return ManifestError{
        true, "The release manifest's " + std::string(platform_key) + " entry is incomplete."};
  m.url = *url;
  m.signature = *signature;
  return m;
}

}  // namespace brevolin
