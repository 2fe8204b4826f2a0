#include "platform/platform_facts.h"

#include <charconv>

#include "platform/icons.h"
#include "platform/linux/read_file.h"
#include "platform/machine_facts.h"

namespace brevolin {

bool is_system_path(std::string_view path, const PlatformFacts& facts) {
  for (const std::string& prefix : facts.system_prefixes)
    if (path.starts_with(prefix)) return true;
  for (const std::string& part : facts.system_path_parts)
    if (path.find(part) != std::string_view::npos) return true;
  return false;
}

PlatformFacts no_platform_facts() {
  PlatformFacts f;
  f.first_human_uid = 0;
  return f;
}

PlatformFacts mac_platform_facts() {
  return {{"/System/", "/usr/libexec/", "/usr/sbin/"},
          {"/Library/PrivilegedHelperTools/"},
          {},
          0,  // its background test goes by path alone; grouping keeps uid 500 itself
          "macOS",
          std::nullopt};
}

std::optional<std::uint32_t> parse_login_defs_uid_min(std::string_view text) {
  std::optional<std::uint32_t> found;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    if (!line.starts_with("UID_MIN") || line.size() == 7 || (line[7] != ' ' && line[7] != '\t'))
      continue;
    line.remove_prefix(7);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
    if (ec == std::errc{} &&
        (end == line.data() + line.size() || *end == ' ' || *end == '\t' || *end == '\r'))
      found = v;  // the last setting wins, as in shadow-utils
  }
  return found;
}

PlatformFacts read_platform_facts(const Roots& roots) {
  PlatformFacts f;
  // Not /usr/lib/, /lib/ or /usr/bin/ as a whole: a user's java (/usr/lib/jvm/), headless
  // Chromium (/usr/lib/chromium/), python3 or node there are the user's.
  f.system_prefixes = {"/usr/libexec/", "/usr/sbin/", "/sbin/", "/usr/lib/systemd/",
                       "/lib/systemd/"};
  f.system_cgroups = {"system.slice", "init.scope"};
  if (auto text = read_small_file(roots.etc + "/login.defs", 1 << 20))
    f.first_human_uid = parse_login_defs_uid_min(*text).value_or(1000);
  if (auto name = read_os_release_value(roots, "NAME")) f.os_name = *name;
  if (auto logo = read_os_release_value(roots, "LOGO");
      logo && logo->find('/') == std::string::npos)
    f.os_icon = find_theme_icon(icon_search(roots), *logo, 64);
  return f;
}

}  // namespace brevolin
