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
  PlatformFacts f;
  f.system_prefixes = {"/System/", "/usr/libexec/", "/usr/sbin/"};
  f.system_path_parts = {"/Library/PrivilegedHelperTools/"};
  f.first_human_uid = 0;  // its background test goes by path alone; grouping keeps uid 500 itself
  f.os_name = "macOS";
  return f;
}

std::optional<std::uint32_t> parse_login_defs_number(std::string_view text, std::string_view key) {
  std::optional<std::uint32_t> found;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    const std::size_t n = key.size();
    if (!line.starts_with(key) || line.size() == n || (line[n] != ' ' && line[n] != '\t')) continue;
    line.remove_prefix(n);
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
  // shadow-utils' own defaults where login.defs is silent.
  const std::string defs = read_small_file(roots.etc + "/login.defs", 1 << 20).value_or("");
  f.first_human_uid = parse_login_defs_number(defs, "UID_MIN").value_or(1000);
  f.last_human_uid = parse_login_defs_number(defs, "UID_MAX").value_or(60000);
  // A range that ends before it starts says nothing of where people's accounts end.
  if (f.last_human_uid < f.first_human_uid) f.last_human_uid = UINT32_MAX;
  // The overflow uid every distribution gives its "nobody" account, whatever UID_MAX is.
  f.nobody_uid = 65534;
  if (auto name = read_os_release_value(roots, "NAME")) f.os_name = *name;
  if (auto logo = read_os_release_value(roots, "LOGO");
      logo && logo->find('/') == std::string::npos)
    f.os_icon = find_theme_icon(icon_search(roots), *logo, 64);
  return f;
}

}  // namespace brevolin
