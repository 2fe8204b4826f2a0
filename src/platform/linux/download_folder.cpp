#include "platform/download_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// mkdir -p with 0755 for each folder it makes.
int make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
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
  struct stat st {};
  if (::lstat(f.path.c_str(), &st) != 0) {
    const int err = errno == ENOENT ? make_folders(f.path) : errno;
    // A file where a folder on the way should be.
    if (err == ENOTDIR) {
      f.problem = DownloadFolder::Problem::not_a_folder;
    } else if (err != 0) {
      f.problem = DownloadFolder::Problem::os_error;
      f.error = err;
    }
    return f;
  }
  if (S_ISDIR(st.st_mode)) return f;
  // A link may stand for the folder (downloads kept on another disk), but only for a folder of
  // the user's own: a link that leads into somebody else's files is no place to write into.
  if (!S_ISLNK(st.st_mode) || ::stat(f.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    f.problem = DownloadFolder::Problem::not_a_folder;
  } else if (st.st_uid != ::geteuid()) {
    f.problem = DownloadFolder::Problem::not_ours;
  }
  return f;
}

}  // namespace brevolin
