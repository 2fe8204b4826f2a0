// Listing a folder that another program writes, entries in name order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

struct DirEntry {
  std::string name;
  bool is_dir = false;  // a folder, or a link to one
};

// None when the folder cannot be listed. Entries that vanish while listed are skipped; "." and
// ".." are left out. Sorted by name so that "the last one listed" means the same on every run.
std::optional<std::vector<DirEntry>> list_dir(const std::string& path);

// The extension as a path library defines it: text after the last "." of the name, none when the
// name has no "." or its only "." is the first character.
std::optional<std::string_view> file_extension(std::string_view name);
std::string_view file_stem(std::string_view name);

// a + "/" + b, without doubling a trailing "/"; an empty a gives b (relative to the working
// folder).
std::string join_path(std::string_view a, std::string_view b);

}  // namespace brevolin
