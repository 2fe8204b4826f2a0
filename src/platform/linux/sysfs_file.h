// Reading small kernel files (/proc, /sys) the way every probe needs: one value, a number, a
// folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/read_file.h"

namespace brevolin::linux_fs {

// A one-value attribute with its trailing line break and blanks removed.
std::optional<std::string> read_value(const std::string& path);

// A decimal integer with an optional sign and nothing but white space after it ("N/A",
// an empty text or a number past 64 bits give none).
std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::int64_t> read_i64(const std::string& path);

// The names in a folder (no "." or ".."), sorted; empty when it cannot be listed.
std::vector<std::string> list_dir(const std::string& path);

bool exists(const std::string& path);

// "hwmon10" after "hwmon9": names that differ only in their trailing number sort by it.
bool natural_less(std::string_view a, std::string_view b);

}  // namespace brevolin::linux_fs
