// The branch checked out in a working folder, from its .git/HEAD.
#pragma once

#include <optional>
#include <string>

namespace brevolin {

// "ref: refs/heads/<branch>" gives the branch (possibly empty); a detached head, anything else
// or an unreadable file gives none.
std::optional<std::string> parse_git_head(const std::string& text);

// Reads "<folder>/.git/HEAD" (".git/HEAD" for ""); only a regular file of at most 64 KiB is read,
// since the folder is any process's working directory.
std::optional<std::string> read_git_branch(const std::string& folder);

}  // namespace brevolin
