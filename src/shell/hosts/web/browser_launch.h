// Opening the user's browser at the page without putting the token in any process's arguments:
// the URL goes into a private launch file that redirects, and the opener is given the file.
#pragma once

#include <string>

namespace brevolin {

std::string launch_file_path(const std::string& runtime_dir);

// Writes the launch file, private to the user, that leads a browser to `url`; whether it was
// written.
bool write_launch_file(const std::string& runtime_dir, const std::string& url);

// Writes the launch file for `url` and starts `xdg-open` on it (not waited for); failures are
// ignored. Returns whether the opener was started.
bool open_browser_via_launch_file(const std::string& runtime_dir, const std::string& url);

// What to do when no browser opens by itself: the launch file's address, never the key.
std::string launch_guidance(const std::string& runtime_dir);

// Whether a graphical session is there for a browser to open in.
bool display_reachable();

}  // namespace brevolin
