// Where Linux keeps the user's downloads: the XDG download folder named in user-dirs.dirs (read
// the way xdg-user-dir reads it), else Downloads in the home folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/roots.h"

namespace brevolin {

// The folder XDG_DOWNLOAD_DIR names in the text of a user-dirs.dirs file, as the shell that
// sources it would see it: quotes and backslashes resolved, $HOME and ${HOME} expanded, the last
// assignment winning. None when no usable assignment is there (none at all, an empty or relative
// value, another variable the shell would have to know).
std::optional<std::string> parse_user_dirs_download(std::string_view text, std::string_view home);

// The download folder of the home in `roots`: user-dirs.dirs in roots.config (else
// home/.config), else home/Downloads.
std::string download_folder(const Roots& roots);

// The download folder made ready for a new file: created (0755, with its missing parents) when
// missing.
struct DownloadFolder {
  enum class Problem {
    none,
    not_a_folder,  // something else stands at the path, or a link there leads to no folder
    not_ours,      // a link there leads to a folder of another user
    os_error,      // creating it failed; `error` holds the errno
  };
  std::string path;
  Problem problem = Problem::none;
  int error = 0;
};
DownloadFolder ready_download_folder(const Roots& roots);

}  // namespace brevolin
