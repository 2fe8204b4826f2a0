// The self-updater: built from the update settings, it checks the release manifest and downloads,
// verifies and installs an update. Its failures come in the kinds the user texts are chosen by.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "context/context.h"
#include "update/update_manifest.h"
#include "util/minisign.h"

namespace brevolin {

struct UpdateFailure {
  enum class Kind {
    network,              // the request or the download failed, or was answered with an error
    signature,            // the signature did not verify, did not decode, or names another version
    permission_denied,    // the prefix may not be written
    unreadable_manifest,  // the answer is not a release manifest
    oversized_manifest,   // the answer is larger than any release manifest
    oversized_update,     // the download is larger than any update
    insecure_redirect,    // a redirect to an address that is not https
    other,                // everything else, shown with its own text
  };
  Kind kind = Kind::other;
  std::string text;
};

struct Updater {
  UpdateSettings settings;
  MinisignPublicKey key;
  std::string current_version;
};

std::variant<Updater, UpdateFailure> build_updater(const UpdateSettings& settings,
                                                   std::string_view current_version);

// None when the manifest's version is not newer than the running one.
std::variant<std::optional<ReleaseManifest>, UpdateFailure> check_release(const Updater& updater);

// Downloads into a private folder inside `prefix`, verifies the signature over the downloaded
// bytes before anything is unpacked, unpacks and swaps the files into the prefix. The prefix is
// unchanged when anything fails.
std::optional<UpdateFailure> download_and_install(const Updater& updater,
                                                  const ReleaseManifest& update,
                                                  const std::string& prefix);

// The user-facing text of a failure; `host` is the product web site.
std::string update_error_text(const UpdateFailure& failure, std::string_view host);

}  // namespace brevolin
