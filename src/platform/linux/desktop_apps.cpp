/*
 * Reads desktop entries from the XDG application folders into a map keyed by desktop id, plus a
 * set of program names taken from their Exec and TryExec lines. It also matches a process's cgroup
 * path to one of those ids through the app-*.scope, .service and .slice unit names.
 * read_desktop_apps walks the folders in the given order, with caps on entries, depth and file
 * size. current_desktop_apps rereads them at most every five minutes through the caller's cache.
 * app_unit_candidates turns a cgroup into possible ids, and desktop_app_id_of and desktop_app_of
 * pick the first one present in the map.
 */
#include "platform/desktop_apps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "platform/xdg_dirs.h"
#include "util/files.h"
#include "util/text.h"

namespace brevolin {
namespace {

// These caps bound a scan of large or looping folder trees: bytes read per entry, entries visited
// over all folders together, and folder depth.
constexpr std::size_t kMaxEntryBytes = 256 * 1024;
constexpr std::size_t kMaxEntries = 20'000;
constexpr int kMaxDepth = 4;

// The escapes a desktop-entry string value may hold: \s \n \t \r \\.
std::string unescape_value(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A lone trailing backslash is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out.push_back(v[i]);
      continue;
    }
    switch (v[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      // An unknown escape such as "\q" keeps both the backslash and the letter.
      default:
        out.push_back('\\');
        out.push_back(v[i]);
        break;
    }
  }
  return out;
}

// Undoes systemd's "\xNN" escaping of unit names.
std::string unescape_unit(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The check i + 3 < size makes sure both hex digits exist, so "org\x2dfoo" becomes "org-foo".
    // A non-hex digit leaves the text unchanged.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      const int hi = hex_digit(s[i + 2]);
      const int lo = hex_digit(s[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The "<launcher>-<id>" part of an app unit's name, or empty when the name is not an app unit.
std::string_view app_unit_body(std::string_view unit) {
  if (!unit.starts_with("app-")) return {};
  std::string_view body = unit.substr(4);
  if (body.ends_with(".scope")) {
    body.remove_suffix(6);
    // A scope ends in "-<random>"; a name without one is taken whole.
    const std::size_t dash = body.rfind('-');
    // For example, "app-gnome-org.foo-1234.scope" gives "gnome-org.foo". Requiring dash > 0 keeps
    // a body such as "-1234" whole.
    if (dash != std::string_view::npos && dash > 0) body = body.substr(0, dash);
  } else if (body.ends_with(".service")) {
    body.remove_suffix(8);
    body = body.substr(0, body.find('@'));
  } else if (body.ends_with(".slice")) {
    body.remove_suffix(6);
  } else {
    return {};
  }
  return body;
}

}  // namespace

DesktopEntry parse_desktop_entry(std::string_view text) {
  DesktopEntry e;
  bool in_main = false;
  for (std::string_view line : split(text, '\n')) {
    line = trim_ascii_space(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the main group, so keys in [Desktop Action ...] groups are
      // ignored.
      in_main = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_ascii_space(line.substr(0, eq));
    const std::string_view value = trim_ascii_space(line.substr(eq + 1));
    // The first occurrence of a key counts; localised keys ("Name[de]") are other keys.
    if (key == "Name" && !e.name)
      e.name = unescape_value(value);
    else if (key == "Icon" && !e.icon && !value.empty())
      e.icon = unescape_value(value);
    else if (key == "Exec" && !e.exec)
      e.exec = unescape_value(value);
    else if (key == "TryExec" && !e.try_exec)
      e.try_exec = unescape_value(value);
    else if (key == "Hidden")
      e.hidden = value == "true";
    else if (key == "NoDisplay")
      e.no_display = value == "true";
  }
  return e;
}

// Each data folder gets "/applications" appended, in xdg_data_dirs order. read_desktop_apps relies
// on that order for precedence.
std::vector<std::string> xdg_application_dirs(const Roots& roots) {
  std::vector<std::string> dirs = xdg_data_dirs(roots).all();
  for (std::string& dir : dirs) dir += "/applications";
  return dirs;
}

// Returns the base name of the first word, skipping a leading env, its VAR=value words and its
// option words. So "env FOO=1 /usr/bin/gimp %U" gives "gimp". A word ending in '/' gives none.
std::optional<std::string> exec_program_name(std::string_view exec) {
  bool after_env = false;
  while (!exec.empty()) {
    exec.remove_prefix(std::min(exec.find_first_not_of(' '), exec.size()));
    if (exec.empty()) break;
    // A quoted word may hold spaces.
    const char quote = exec.front() == '"' || exec.front() == '\'' ? exec.front() : ' ';
    const std::size_t from = quote == ' ' ? 0 : 1;
    const std::size_t end = std::min(exec.find(quote, from), exec.size());
    const std::string_view word = exec.substr(from, end - from);
    // Steps past the closing quote or space. An unclosed quote takes the rest of the line as one
    // word.
    exec.remove_prefix(std::min(end + 1, exec.size()));
    if (word.empty()) continue;
    // When the word has no '/', rfind returns npos and npos + 1 wraps to 0, so the word is taken
    // whole.
    const std::string_view name = word.substr(word.rfind('/') + 1);
    if (!after_env && name == "env") {
      after_env = true;
      continue;
    }
    if (after_env && (word.find('=') != std::string_view::npos || word.starts_with('-'))) continue;
    if (name.empty()) return std::nullopt;
    return std::string(name);
  }
  return std::nullopt;
}

DesktopApps read_desktop_apps(const std::vector<std::string>& dirs) {
  namespace fs = std::filesystem;
  DesktopApps apps;
  std::unordered_set<std::string> seen;  // hidden entries also mask later folders
  std::size_t visited = 0;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // The cap counts entries over all folders together. Reaching it ends the whole read, keeping
      // what was gathered so far.
      if (++visited > kMaxEntries) return apps;
      // Entries at kMaxDepth are still listed, but their folders are not entered.
      if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
      const fs::path& p = it->path();
      if (p.extension() != ".desktop") continue;
      // The id is the path relative to its folder, with ".desktop" (8 characters) cut off and '/'
      // turned into '-'. So "kde/foo.desktop" becomes "kde-foo".
      std::string id = p.lexically_relative(dir).string();
      id.resize(id.size() - 8);
      for (char& c : id) {
        if (c == '/') c = '-';
      }
      // The first folder holding an id wins. Later files with that id are never read, even when
      // the first one was unreadable.
      if (!seen.insert(id).second) continue;
      const std::optional<std::string> text = read_file(p.string(), kMaxEntryBytes);
      if (!text) continue;
      DesktopEntry e = parse_desktop_entry(*text);
      if (e.hidden) continue;
      // A missing or empty Name falls back to the id.
      std::string name = e.name && !e.name->empty() ? *e.name : id;
      // Programs from both Exec and TryExec are collected, NoDisplay entries included.
      for (const auto& line : {e.exec, e.try_exec})
        if (auto program = line ? exec_program_name(*line) : std::nullopt)
          apps.programs.insert(std::move(*program));
      apps.by_id.emplace(id,
                         DesktopApp{p.string(), std::move(name), std::move(e.icon), e.no_display});
    }
  }
  return apps;
}

// Walks the cgroup path from its deepest component, so the innermost app unit's ids come first.
// For "app-gnome-org.foo.bar-12.scope" the candidates are "gnome-org.foo.bar", then "org.foo.bar".
// Splitting happens before unescaping, so an escaped "\x2d" never becomes a split point.
std::vector<std::string> app_unit_candidates(std::string_view cgroup) {
  std::vector<std::string> out;
  const std::vector<std::string_view> parts = split(cgroup, '/');
  for (auto unit = parts.rbegin(); unit != parts.rend(); ++unit) {
    const std::string_view body = app_unit_body(*unit);
    if (body.empty()) continue;
    // "-" separates launcher and id; a "-" inside the id is escaped, but not every launcher
    // escapes, so every split is tried, the longest id first.
    std::size_t from = 0;
    while (from < body.size()) {
      std::string id = unescape_unit(body.substr(from));
      // An id already produced by another unit is not added again and keeps its earlier place.
      if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
      const std::size_t dash = body.find('-', from);
      if (dash == std::string_view::npos) break;
      from = dash + 1;
    }
  }
  return out;
}

std::optional<std::string> desktop_app_id_of(const DesktopApps& apps, std::string_view cgroup) {
  if (apps.by_id.empty()) return std::nullopt;
  for (std::string& id : app_unit_candidates(cgroup)) {
    if (apps.by_id.contains(id)) return std::move(id);
  }
  return std::nullopt;
}

const DesktopApp* desktop_app_of(const DesktopApps& apps, std::string_view cgroup) {
  const auto id = desktop_app_id_of(apps, cgroup);
  // The id was just found in by_id, so at() finds it too.
  return id ? &apps.by_id.at(*id) : nullptr;
}

// Only whole path components match: "system.slice" matches "/system.slice/x.service" but not
// "/user.slice/system.slice-x".
bool in_system_cgroup(std::string_view cgroup, const std::vector<std::string>& system_cgroups) {
  for (std::string_view part : split(cgroup, '/')) {
    for (const std::string& s : system_cgroups) {
      if (part == s) return true;
    }
  }
  return false;
}

const DesktopApps& current_desktop_apps(DesktopAppsCache& cache, const Roots& roots,
                                        std::chrono::steady_clock::time_point now) {
  // Rereads when nothing was read yet or five minutes have passed. An empty result is cached like
  // any other.
  if (!cache.read_at || now - *cache.read_at >= std::chrono::minutes(5)) {
    cache.apps = read_desktop_apps(xdg_application_dirs(roots));
    cache.read_at = now;
  }
  return cache.apps;
}

// True when stat succeeds, whether the path is a file or a folder. stat follows links, so a
// dangling link gives false.
bool app_bundle_exists(const std::string& bundle_path) {
  struct stat st;
  return ::stat(bundle_path.c_str(), &st) == 0;
}

}  // namespace brevolin
