// The file work of installing an update: a private folder on the prefix's file system, unpacking
// a gzip tarball into it safely, and swapping the unpacked files into the prefix with renames.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace brevolin {

struct InstallFailure {
  bool permission_denied = false;  // the prefix may not be written by this user
  std::string text;
};

// A new 0700 folder inside `parent`.
std::variant<std::string, InstallFailure> make_install_folder(const std::string& parent);

// Unpacks into `dest` (a new 0700 folder it makes) without following any link: entries with an
// absolute path or "..", links whose target leaves the tree, hard links, devices and FIFOs are
// refused, and nothing is written outside `dest`. Modes keep at most rwxr-xr-x.
std::optional<InstallFailure> unpack_tarball(const std::string& gz_path, const std::string& dest);

// Moves every file and link of `staged` to the same place below `prefix`, creating missing
// folders. A file already there is first moved into `backup` (same file system); when any step
// fails, everything done is undone, so the prefix ends as it began. Files of the prefix that the
// new tree does not hold are left alone.
std::optional<InstallFailure> swap_in_tree(const std::string& staged, const std::string& prefix,
                                           const std::string& backup);

// Removes a folder and everything below it, not following links; errors are ignored.
void remove_tree(const std::string& path);

}  // namespace brevolin
