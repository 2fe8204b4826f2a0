#include "platform/download_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/read_file.h"
#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {
namespace {

using linux_fs::next_line;

constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// `$HOME` or `${HOME}` at v[at] (a '$'); any other expansion is one we cannot know.
bool expand(std::string_view v, std::size_t& at, std::string_view home, std::string& out) {
  std::string_view rest = v.substr(at + 1);
  if (rest.starts_with("{HOME}")) {
    at += 7;
  } else if (rest.starts_with("HOME") && (rest.size() == 4 || !name_char(rest[4]))) {
    at += 5;
  } else {
    return false;
  }
  out += home;
  return true;
}

// One shell word at the start of `v` (after the '='), as `sh` reads it; none for what only a
// shell could work out (other variables, commands).
std::optional<std::string> shell_word(std::string_view v, std::string_view home) {
  std::string out;
  std::size_t i = 0;
  while (i < v.size() && v[i] != ' ' && v[i] != '\t') {
    const char c = v[i];
    if (c == '\'') {
      const std::size_t end = v.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      out += v.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= v.size()) return std::nullopt;
        const char d = v[i];
        if (d == '"') break;
        // Inside double quotes a backslash keeps its meaning only before these.
        if (d == '\\' && i + 1 < v.size() &&
            std::string_view("$`\"\\").find(v[i + 1]) != std::string_view::npos) {
          out += v[i + 1];
          i += 2;
        } else if (d == '$') {
          if (!expand(v, i, home, out)) return std::nullopt;
        } else if (d == '`') {
          return std::nullopt;
        } else {
          out += d;
          ++i;
        }
      }
      ++i;
    } else if (c == '\\') {
      if (i + 1 < v.size()) out += v[i + 1];
      i += 2;
    } else if (c == '$') {
      if (!expand(v, i, home, out)) return std::nullopt;
    } else if (std::string_view("`;&|<>()").find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string config_folder(const Roots& roots) {
  if (!roots.config.empty()) return roots.config;
  return roots.home == "/" ? "/.config" : roots.home + "/.config";
}

std::string in_home(const std::string& home, std::string_view name) {
  if (home.empty()) return std::string(name);
  return home.back() == '/' ? home + std::string(name) : home + "/" + std::string(name);
}

// The path's folder names after `base` (which it starts with); none when it does not lie below.
std::optional<std::vector<std::string>> names_below(std::string_view path, std::string_view base) {
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base == "/") base = "";
  if (!path.starts_with(base) || (path.size() > base.size() && path[base.size()] != '/'))
    return std::nullopt;
  std::vector<std::string> names;
  std::string_view rest = path.substr(base.size());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (!name.empty() && name != ".") names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return names;
}

bool ours(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

UniqueFd open_folder(int at, const char* name, int extra = 0) {
  return UniqueFd(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extra));
}

// Walks from `start` through `names`, following links, making what is missing inside folders
// of the user's own. With `checked`, every folder reached must be the user's.
DownloadFolder walk(DownloadFolder f, UniqueFd start, const std::vector<std::string>& names,
                    bool checked) {
  UniqueFd at = std::move(start);
  for (const std::string& name : names) {
    UniqueFd next = open_folder(at.get(), name.c_str());
    if (!next && errno == ENOENT) {
      struct stat st {};
      // A dangling link or a file is no folder; a name that is really missing may be made.
      if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        f.problem = DownloadFolder::Problem::not_a_folder;
        return f;
      }
      if (!ours(at.get())) {
        f.problem = DownloadFolder::Problem::not_ours;
        return f;
      }
      if (::mkdirat(at.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        f.problem = DownloadFolder::Problem::os_error;
        f.error = errno;
        return f;
      }
      next = open_folder(at.get(), name.c_str());
    }
    if (!next) {
      f.problem = errno == ENOTDIR || errno == ELOOP || errno == ENOENT
                      ? DownloadFolder::Problem::not_a_folder
                      : DownloadFolder::Problem::os_error;
      f.error = errno;
      return f;
    }
    if (checked && !ours(next.get())) {
      f.problem = DownloadFolder::Problem::not_ours;
      return f;
    }
    at = std::move(next);
  }
  if (!ours(at.get())) {
    f.problem = DownloadFolder::Problem::not_ours;
    return f;
  }
  f.dir = std::move(at);
  return f;
}

}  // namespace

std::optional<std::string> parse_user_dirs_download(std::string_view text, std::string_view home) {
  std::optional<std::string> found;
  std::string_view line;
  while (next_line(text, line)) {
    line = trim_ascii_space(line);
    if (line.starts_with("export ") || line.starts_with("export\t"))
      line = trim_ascii_space(line.substr(7));
    if (!line.starts_with(kKey) || line.substr(kKey.size(), 1) != "=") continue;
    // A later assignment replaces an earlier one, also with nothing the shell could use.
    found = shell_word(line.substr(kKey.size() + 1), home);
  }
  if (!found || found->empty() || found->front() != '/') return std::nullopt;
  while (found->size() > 1 && found->back() == '/') found->pop_back();
  return found;
}

std::string download_folder(const Roots& roots) {
  if (auto text = read_small_file(config_folder(roots) + "/user-dirs.dirs", 64u << 10))
    if (auto dir = parse_user_dirs_download(*text, roots.home)) return *dir;
  return in_home(roots.home, "Downloads");
}

DownloadFolder ready_download_folder(const Roots& roots) {
  DownloadFolder f;
  f.path = download_folder(roots);
  // Below the home, every folder on the way counts: a link there may lead elsewhere. Outside it
  // (a folder on another disk, say) the folders above are the system's and only the folder, and
  // what is made for it, must be the user's.
  if (auto names = names_below(f.path, roots.home); names && !roots.home.empty()) {
    UniqueFd home = open_folder(AT_FDCWD, roots.home.c_str());
    if (!home) {
      f.problem = DownloadFolder::Problem::os_error;
      f.error = errno;
      return f;
    }
    return walk(std::move(f), std::move(home), *names, true);
  }
  const bool absolute = !f.path.empty() && f.path.front() == '/';
  UniqueFd start = open_folder(AT_FDCWD, absolute ? "/" : ".");
  if (!start) {
    f.problem = DownloadFolder::Problem::os_error;
    f.error = errno;
    return f;
  }
  const auto names = names_below(absolute ? f.path : "/" + f.path, "");
  return walk(std::move(f), std::move(start), *names, false);
}

}  // namespace brevolin
