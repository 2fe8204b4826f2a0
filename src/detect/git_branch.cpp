/*
 * Reads a folder's .git/HEAD through a capped regular-file read and takes the branch name from a
 * symbolic ref.
 */
#include "detect/git_branch.h"

#include <string_view>

#include "platform/dir_listing.h"
#include "platform/regular_file.h"
#include "util/text.h"

namespace brevolin {

namespace {

constexpr std::size_t kHeadCap = 64 * 1024;

}  // namespace

std::optional<std::string> parse_git_head(const std::string& text) {
  // Invalid UTF-8 gives none before any trimming.
  if (!is_valid_utf8(text)) return std::nullopt;
  // Trimming drops the trailing newline and any surrounding whitespace before the prefix test.
  const std::string_view s = trim_unicode_space(text);
  constexpr std::string_view kPrefix = "ref: refs/heads/";
  if (!s.starts_with(kPrefix)) return std::nullopt;
  return std::string(s.substr(kPrefix.size()));
}

std::optional<std::string> read_git_branch(const std::string& folder) {
  FileRead head = read_regular_file(join_path(folder, ".git/HEAD"), kHeadCap);
  if (!head.ok) return std::nullopt;
  return parse_git_head(head.bytes);
}

}  // namespace brevolin
