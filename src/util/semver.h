// Semantic versions ("1.2.3", "2.0.0-beta.1+build.5") as release manifests name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers; build metadata is dropped
};

// None for anything but MAJOR.MINOR.PATCH with optional "-pre" and "+build" parts; a leading "v"
// is accepted because release tags often carry one.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: negative, zero or positive. Build metadata never counts; a pre-release sorts below
// its release; numeric identifiers compare as numbers and below alphanumeric ones.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace brevolin
