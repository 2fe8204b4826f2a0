/*
 * Lists a folder's entries sorted by name, and provides small helpers that split a file name at
 * its last dot and join two path parts.
 */
#include "platform/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace brevolin {

std::optional<std::vector<DirEntry>> list_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<DirEntry> out;
  const int dfd = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), e->d_type == DT_DIR};
    // When the file system gives no type, or the entry is a symlink, fstatat follows it to decide
    // whether it is a folder. A broken link stays listed as a non-folder; an untyped entry that
    // cannot be stat'ed is dropped.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      if (::fstatat(dfd, e->d_name, &st, 0) != 0) {
        if (e->d_type == DT_UNKNOWN) continue;  // gone, or unreadable
      } else {
        entry.is_dir = S_ISDIR(st.st_mode);
      }
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::optional<std::string_view> file_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension: ".bashrc" gives none and its stem is ".bashrc".
  // "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view file_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out(a);
  // A '/' is added only when a is non-empty and does not already end in one, so join_path("", "x")
  // is "x".
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

}  // namespace brevolin
