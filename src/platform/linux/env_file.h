// KEY=VALUE files in the shell-like syntax of /etc/os-release and /etc/machine-info.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// The value of `key`, with one level of double or single quotes removed and backslash escapes
// inside double quotes resolved; none when the key is missing. Comments and blank lines skipped.
std::optional<std::string> env_file_value(std::string_view text, std::string_view key);

}  // namespace brevolin
