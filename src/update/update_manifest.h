// The release manifest: {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url",
// "signature"}}}.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace brevolin {

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::string url;        // the artifact of this machine's platform
  std::string signature;  // Base64 of its minisign signature file
};

struct ManifestError {
  bool invalid = true;  // not a manifest at all; false: a manifest without this platform
  std::string text;
};

std::variant<ReleaseManifest, ManifestError> parse_release_manifest(std::string_view text,
                                                                    std::string_view platform_key);

}  // namespace brevolin
