/*
 * Manages launch at login: an XDG autostart entry in the user's config folder that runs the
 * installed program with --login. current_app_bundle() treats the build as installed only when the
 * running executable lies under the build's install prefix. set_launch_at_login writes or removes
 * the entry. login_item_enabled reads it back the way a session would.
 */
#include "platform/autostart_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/xdg_dirs.h"
#include "util/build_settings.h"
#include "util/files.h"
#include "util/text.h"

namespace brevolin {
namespace {

// As the installed menu entry has them.
constexpr std::string_view kComment = "See what your computer is doing from the status bar";
constexpr const char* kIconName = "app.brevolin.desktop";

constexpr const char* kNotInstalled =
    "Opening at login works in the installed app, not a development build.";

// Quotes one Exec argument: double quotes with `"`, `` ` ``, `$` and `\` escaped, then the
// string-level escaping of the key's value (`\` doubled) and `%` doubled for field codes.
std::string exec_argument(const std::string& arg) {
  // Example: /opt/a$b becomes "/opt/a\$b" after quoting and "/opt/a\\$b" in the file; the reader's
  // string unescape and then its quote removal give back /opt/a$b.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    // Doubling comes after quoting so that it also covers the backslashes the quoting added.
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> current_app_bundle() {
  char buf[4096];
  // readlink does not end the text with a zero byte, so the length comes from n.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  std::string exe(buf, static_cast<std::size_t>(n));
  std::string prefix(build_settings().install_prefix);
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // Trailing slashes are trimmed first so that "/usr/" works like "/usr", and the added "/" keeps
  // "/usrx/bin" from matching the prefix "/usr".
  if (exe.compare(0, prefix.size() + 1, prefix + "/") != 0) return std::nullopt;
  return exe;
}

std::string autostart_entry_path() {
  return xdg_config_dirs(Roots::system()).home + "/autostart/app.brevolin.desktop";
}

std::optional<std::string> autostart_entry_text(const std::string& program,
                                                const std::string& icon) {
  // A line break in either value would end the key's line early, so such input gives none.
  if ((program + icon).find_first_of("\n\r") != std::string::npos) return std::nullopt;
  std::string icon_value;
  // Icon is a plain string value, so only backslashes are escaped: no quotes and no %%.
  for (char c : icon) {
    if (c == '\\') icon_value += '\\';
    icon_value += c;
  }
  // The session's list of startup programs shows the name with this icon and comment.
  return "[Desktop Entry]\nType=Application\nName=Brevolin\nComment=" + std::string(kComment) +
         "\nIcon=" + icon_value + "\nExec=" + exec_argument(program) +
         " --login\nX-GNOME-Autostart-enabled=true\n";
}

// Gives the bare icon name when prefix/share is one of the desktop's data folders, with trailing
// slashes ignored on both sides. Example: prefix /opt/brevolin/ with no /opt/brevolin/share among
// them gives /opt/brevolin/share/icons/hicolor/48x48/apps/app.brevolin.desktop.png.
std::string autostart_entry_icon(const std::string& prefix,
                                 const std::vector<std::string>& data_dirs) {
  std::string share = prefix;
  while (share.size() > 1 && share.back() == '/') share.pop_back();
  share += "/share";
  for (std::string dir : data_dirs) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == share) return kIconName;
  }
  // Outside the desktop's data folders the theme cannot find it by name.
  return share + "/icons/hicolor/48x48/apps/" + std::string(kIconName) + ".png";
}

// Only keys in a [Desktop Entry] group count; any Hidden=true or X-GNOME-Autostart-enabled=false
// there disables the entry, and text with no such group counts as disabled.
bool autostart_entry_enabled(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool in_entry = false, seen_entry = false;
  while (std::getline(in, line)) {
    line = std::string(trim_ascii_space(line));
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_entry = line == "[Desktop Entry]";
      seen_entry = seen_entry || in_entry;
      continue;
    }
    if (!in_entry) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key(trim_ascii_space(std::string_view(line).substr(0, eq)));
    std::string value(trim_ascii_space(std::string_view(line).substr(eq + 1)));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return seen_entry;
}

bool login_item_enabled() {
  const std::optional<std::string> text = read_file(autostart_entry_path());
  return text && autostart_entry_enabled(*text);
}

std::optional<std::string> launch_at_login_unavailable() {
  if (!current_app_bundle()) return kNotInstalled;
  return std::nullopt;
}

std::optional<std::string> set_launch_at_login(bool enable) {
  auto program = current_app_bundle();
  if (!program) return kNotInstalled;
  std::string path = autostart_entry_path();
  if (!enable) {
    // Done when the file went, was already missing, or is still there but no longer reads as
    // enabled.
    if (unlink(path.c_str()) == 0 || errno == ENOENT || !login_item_enabled()) return std::nullopt;
    return os_error_text(errno);
  }
  auto text = autostart_entry_text(
      *program, autostart_entry_icon(std::string(build_settings().install_prefix),
                                     xdg_data_dirs(Roots::system()).all()));
  if (!text) return kNotInstalled;
  std::string dir = path.substr(0, path.rfind('/'));
  // The autostart folder and its parent, as a desktop session would make them.
  std::string parent = dir.substr(0, dir.rfind('/'));
  // This result goes unchecked; if it failed, making the autostart folder fails next and reports
  // the error.
  mkdir(parent.c_str(), 0700);
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return os_error_text(errno);
  return write_file_atomic(path, *text);
}

}  // namespace brevolin
