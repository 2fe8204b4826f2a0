// Opening the user's browser at the page without putting the token in any process's arguments:
// the URL goes into a private launch file that redirects, and the opener is given the file.
#pragma once

#include <string>

namespace brevolin {

std::string launch_file_path(const std::string& runtime_dir);

// Writes the launch file for `url` and starts `xdg-open` on it (not waited for); failures are
// ignored. Returns whether the opener was started.
bool open_browser_via_launch_file(const std::string& runtime_dir, const std::string& url);

}  // namespace brevolin
