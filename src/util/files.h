// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// Reads an open file from where it stands to its end into `out` (cleared first), at most `cap`
// bytes; false on a read error. Files of /proc and /sys report a size of 0 or 4096 whatever they
// hold, so this reads until the end instead of trusting the size. Every whole-file read of the
// program goes through this loop.
bool read_to_end(int fd, std::size_t cap, std::string& out);

// Reads a regular file whole. None when it is missing, unreadable, not a regular file, or
// larger than `max_bytes` (a store that big is not ours; reading it could exhaust memory).
std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes = 64u << 20);

// Creates `dir` and its missing parents with mode 0700. An existing directory is fine (its
// mode is left alone). Gives the error text on failure.
std::optional<std::string> make_dirs(const std::string& dir);

// make_dirs, and an existing `dir` that is a folder of ours (not a link) is made 0700 too: a
// folder another program made first may be open to everyone.
std::optional<std::string> make_private_dir(const std::string& dir);

// Replaces `path` with `bytes` so that a crash at any moment leaves either the old file or the
// new one: write `path` + ".tmp" (created afresh, mode 0600, never through a link), fsync it,
// rename it over `path`, then fsync the directory. Gives the error text on failure; the old file is
// then untouched and the temporary file removed.
std::optional<std::string> write_file_atomic(const std::string& path, std::string_view bytes);

// Copies the file `from` to `to`, which must not exist yet (created mode 0600, never through a
// link, synced). Gives the error text on failure, and then leaves nothing at `to`.
std::optional<std::string> copy_file_synced(const std::string& from, const std::string& to);

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

// The user's data folder: XDG_DATA_HOME when it is an absolute path, else HOME +
// "/.local/share"; "/" stands in for an unset HOME, and an empty HOME gives a path relative to
// the working directory.
std::string data_home(const char* home, const char* xdg_data_home);

// The data folder + "/app.brevolin.desktop", from the environment.
std::string support_dir();
std::string support_dir_for(const char* home, const char* xdg_data_home);

// Moves the folder `from` to `to`, which must not exist: a rename on the same file system,
// else a copy of its folders and regular files (folders 0700, files 0600, each synced) under a
// temporary name beside `to`, renamed into place, and only then the removal of `from`. On a
// failure nothing is left at `to` and `from` is untouched; gives the error text.
std::optional<std::string> move_dir(const std::string& from, const std::string& to);

}  // namespace brevolin
