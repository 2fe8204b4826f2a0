/*
 * Implements the updater. build_updater checks the build's address and key, and check_release
 * fetches the manifest and compares versions. download_and_install downloads, verifies, unpacks
 * and swaps in a new tree. Failures from the HTTP, install and signature layers become
 * UpdateFailure kinds, which update_error_text turns into user-facing sentences. An Updater
 * carries the settings, the parsed key and the running version, and each request is built from it.
 */
#include "update/updater.h"

#include <filesystem>

#include "platform/http_fetch.h"
#include "platform/install_files.h"
#include "platform/release_platform.h"
#include "platform/signature_check.h"
#include "util/base64.h"
#include "util/semver.h"

namespace brevolin {
namespace {

// The manifest may be at most 1 MiB (1 << 20 bytes) within 30 s, and the artifact at most 512 MiB
// within 900 s (15 minutes).
constexpr std::uint64_t kManifestLimit = 1 << 20;
constexpr std::uint64_t kArtifactLimit = 512ull << 20;
constexpr std::chrono::seconds kManifestTime{30};
constexpr std::chrono::seconds kArtifactTime{900};
// Where the restart starts the new version: an update without it would leave the old one
// running after a restart that was promised to bring the new one.
constexpr std::string_view kProgramInTree = "bin/brevolin";

// `oversized`: what an answer past the size limit is, the manifest or the update.
UpdateFailure from_http(const HttpFailure& f, UpdateFailure::Kind oversized) {
  // Network and status failures both fall through to network, so an HTTP error answer reads to the
  // user as an unreachable host.
  switch (f.kind) {
    case HttpFailure::Kind::refused_url:
    case HttpFailure::Kind::write: return {UpdateFailure::Kind::other, f.text};
    case HttpFailure::Kind::refused_redirect:
      return {UpdateFailure::Kind::insecure_redirect, f.text};
    // too_large takes the caller's kind: oversized_manifest from check_release, oversized_update
    // from install_in.
    case HttpFailure::Kind::too_large: return {oversized, f.text};
    case HttpFailure::Kind::network:
    case HttpFailure::Kind::status: break;
  }
  return {UpdateFailure::Kind::network, f.text};
}

UpdateFailure from_install(const InstallFailure& f) {
  return {f.permission_denied ? UpdateFailure::Kind::permission_denied : UpdateFailure::Kind::other,
          f.text};
}

// Each request names the running version in its user agent and carries its own size and time
// limit. Loopback http is allowed only when the settings allow it.
HttpRequest request(const Updater& u, const std::string& url, std::uint64_t limit,
                    std::chrono::seconds time) {
  HttpRequest r;
  r.url = url;
  r.user_agent = "Brevolin/" + u.current_version;
  r.allow_loopback_http = u.settings.allow_loopback_http;
  r.max_bytes = limit;
  r.time_limit = time;
  return r;
}

// Two layers are decoded: the manifest field is Base64 of the signature file, which is then parsed
// as minisign. A failure at either layer is a signature failure.
std::variant<MinisignSignature, UpdateFailure> decode_signature(const std::string& b64) {
  auto text = base64_decode(b64);
  if (auto* e = std::get_if<Base64Error>(&text))
    return UpdateFailure{UpdateFailure::Kind::signature,
                         "The signature does not decode: " + e->text};
  auto sig = parse_minisign_signature(std::get<std::string>(text));
  if (auto* why = std::get_if<std::string>(&sig))
    return UpdateFailure{UpdateFailure::Kind::signature, *why};
  return std::get<MinisignSignature>(sig);
}

std::optional<UpdateFailure> verify(const Updater& u, const ReleaseManifest& update,
                                    const std::string& path) {
  auto sig = decode_signature(update.signature);
  if (auto* f = std::get_if<UpdateFailure>(&sig)) return *f;
  const auto& signature = std::get<MinisignSignature>(sig);
  // legacy and invalid give the same answer. An unreadable file is `other`, so the user sees its
  // own text rather than the signature sentence.
  switch (check_file_signature(u.key, signature, path)) {
    case SignatureCheck::valid: break;
    case SignatureCheck::unreadable:
      return UpdateFailure{UpdateFailure::Kind::other, "The download could not be read."};
    case SignatureCheck::wrong_key:
      return UpdateFailure{UpdateFailure::Kind::signature,
                           "The update was signed with another key."};
    case SignatureCheck::legacy:
    case SignatureCheck::invalid:
      return UpdateFailure{UpdateFailure::Kind::signature,
                           "The update's signature does not verify."};
  }
  // The version named in the signature's trusted comment must equal the manifest's exactly. An
  // artifact signed for 1.2.0 is refused when the manifest says 1.3.0.
  auto signed_version = trusted_comment_version(signature.trusted_comment);
  if (!signed_version)
    return UpdateFailure{UpdateFailure::Kind::other,
                         "The update's signature does not name the version it was made for."};
  if (*signed_version != update.version)
    return UpdateFailure{
        UpdateFailure::Kind::signature,
        "The update was signed for version " + *signed_version + ", not " + update.version + "."};
  return std::nullopt;
}

std::optional<UpdateFailure> install_in(const Updater& u, const ReleaseManifest& update,
                                        const std::string& folder, const std::string& prefix) {
  // Every file lives inside the install folder made under the prefix, which download_and_install
  // removes afterwards.
  const std::string artifact = folder + "/update.tar.gz";
  if (auto f = http_download(request(u, update.url, kArtifactLimit, kArtifactTime), artifact))
    return from_http(*f, UpdateFailure::Kind::oversized_update);
  // Verification comes before unpacking, so an archive that fails it is never extracted.
  if (auto f = verify(u, update, artifact)) return f;
  const std::string tree = folder + "/tree";
  if (auto f = unpack_tarball(artifact, tree)) return from_install(*f);
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link at bin/brevolin is refused like a
  // missing program. On error the type is not regular either.
  const auto program =
      std::filesystem::symlink_status(tree + "/" + std::string(kProgramInTree), ec);
  if (program.type() != std::filesystem::file_type::regular ||
      (program.permissions() & std::filesystem::perms::owner_exec) == std::filesystem::perms::none)
    return UpdateFailure{UpdateFailure::Kind::other,
                         "The update's archive doesn't hold the Brevolin program, so it wasn't "
                         "installed."};
  // The replaced tree goes to folder/old, inside the folder that is removed afterwards.
  if (auto f = swap_in_tree(tree, prefix, folder + "/old")) return from_install(*f);
  return std::nullopt;
}

}  // namespace

std::variant<Updater, UpdateFailure> build_updater(const UpdateSettings& settings,
                                                   std::string_view current_version) {
  // Address, then key, then key format: the first missing or bad piece decides the message.
  if (settings.endpoint.empty())
    return UpdateFailure{UpdateFailure::Kind::other,
                         "This build of Brevolin has no update address."};
  if (settings.public_key.empty())
    return UpdateFailure{
        UpdateFailure::Kind::other,
        "This build of Brevolin has no key to check updates with, so updates are off."};
  auto key = parse_minisign_public_key(settings.public_key);
  if (!key)
    return UpdateFailure{UpdateFailure::Kind::other,
                         "This build's update key is not a minisign public key."};
  return Updater{settings, *key, std::string(current_version)};
}

std::variant<std::optional<ReleaseManifest>, UpdateFailure> check_release(const Updater& u) {
  auto body = http_get(request(u, u.settings.endpoint, kManifestLimit, kManifestTime));
  if (auto* f = std::get_if<HttpFailure>(&body))
    return from_http(*f, UpdateFailure::Kind::oversized_manifest);
  auto manifest = parse_release_manifest(std::get<std::string>(body), release_platform_key());
  if (auto* e = std::get_if<ManifestError>(&manifest))
    return UpdateFailure{
        e->invalid ? UpdateFailure::Kind::unreadable_manifest : UpdateFailure::Kind::other,
        e->text};
  auto& m = std::get<ReleaseManifest>(manifest);
  // The release's version is tested before the running one, so a bad release version is reported
  // even when the running version is unreadable too.
  auto latest = parse_semver(m.version);
  auto current = parse_semver(u.current_version);
  if (!latest)
    return UpdateFailure{UpdateFailure::Kind::other,
                         "The release's version \"" + m.version + "\" is not readable."};
  if (!current)
    return UpdateFailure{UpdateFailure::Kind::other,
                         "The running version \"" + u.current_version + "\" is not readable."};
  // An equal or older release is no update: the answer is an empty optional, not a failure.
  if (compare_semver(*latest, *current) <= 0) return std::optional<ReleaseManifest>{};
  return std::optional<ReleaseManifest>{std::move(m)};
}

std::optional<UpdateFailure> download_and_install(const Updater& u, const ReleaseManifest& update,
                                                  const std::string& prefix) {
  auto folder = make_install_folder(prefix);
  std::optional<UpdateFailure> result;
  if (auto* f = std::get_if<InstallFailure>(&folder)) {
    result = from_install(*f);
  } else {
    result = install_in(u, update, std::get<std::string>(folder), prefix);
    // The folder is removed whether install_in succeeded or failed. When it could not be made,
    // there is nothing to remove.
    remove_tree(std::get<std::string>(folder));
  }
  // The refusal names the folder the user would have to be able to write.
  if (result && result->kind == UpdateFailure::Kind::permission_denied) result->text = prefix;
  return result;
}

// Only `other` returns the failure's own text as it is. permission_denied uses that text as the
// folder name, which download_and_install sets to the prefix.
std::string update_error_text(const UpdateFailure& failure, std::string_view host) {
  switch (failure.kind) {
    case UpdateFailure::Kind::network:
      return "Couldn't reach " + std::string(host) + ". Check your connection and try again.";
    case UpdateFailure::Kind::signature:
      return "The download didn't carry Brevolin's signature, so it wasn't installed.";
    case UpdateFailure::Kind::permission_denied:
      return "Brevolin couldn't replace itself: your account can't write to " + failure.text +
             ". Install it again in a folder of your own (scripts/install.sh puts it in "
             "~/.local), or download the new version from " +
             std::string(host) + ".";
    case UpdateFailure::Kind::unreadable_manifest:
      return "Brevolin couldn't read the list of versions from " + std::string(host) +
             ". Try again later.";
    case UpdateFailure::Kind::oversized_manifest:
      return "The list of versions from " + std::string(host) +
             " is larger than Brevolin accepts, so it wasn't read.";
    case UpdateFailure::Kind::oversized_update:
      return "The update is larger than Brevolin accepts, so it wasn't installed.";
    case UpdateFailure::Kind::insecure_redirect:
      return "The update site sent Brevolin to an address without https, so it stopped.";
    case UpdateFailure::Kind::other: break;
  }
  return failure.text;
}

}  // namespace brevolin
