// Where Linux keeps the user's downloads: the XDG download folder named in user-dirs.dirs (read
// the way xdg-user-dir reads it), else Downloads in the home folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/roots.h"
#include "util/unique_fd.h"

namespace brevolin {

// The folder XDG_DOWNLOAD_DIR names in the text of a user-dirs.dirs file, as the shell that
// sources it would see it: quotes and backslashes resolved, $HOME and ${HOME} expanded, the last
// assignment winning. None when no usable assignment is there (none at all, an empty or relative
// value, another variable the shell would have to know).
std::optional<std::string> parse_user_dirs_download(std::string_view text, std::string_view home);

// The download folder of the home in `roots`: user-dirs.dirs in roots.config (else
// home/.config), else home/Downloads.
std::string download_folder(const Roots& roots);

// The download folder made ready for a new file, held open so that what is written goes into
// the folder that was checked even when a name on the way is swapped meanwhile. It must be the
// user's own, and so must every folder reached on the way below the home (a link may stand for
// one, if it leads to a folder of the user's); missing folders are made (0755) only inside one
// of the user's folders.
struct DownloadFolder {
  enum class Problem {
    none,
    not_a_folder,  // something else stands at the path, or a link there leads to no folder
    not_ours,      // it, or a folder on the way below the home, is another user's
    os_error,      // opening or creating it failed; `error` holds the errno
  };
  std::string path;
  UniqueFd dir;  // the folder, when there is no problem
  Problem problem = Problem::none;
  int error = 0;
};
DownloadFolder ready_download_folder(const Roots& roots);

}  // namespace brevolin
