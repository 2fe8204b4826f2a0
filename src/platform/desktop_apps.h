// The desktop's installed applications, as their ".desktop" entries describe them, and which
// of them a process belongs to. A desktop launches each app in a systemd unit of its own
// ("app-<launcher>-<id>-<random>.scope" or "app-<launcher>-<id>@<random>.service"), so the
// unit in a process's control group names its app the way a bundle path does on macOS.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct DesktopApp {
  std::string path;  // the ".desktop" file
  std::string name;  // its Name, else the desktop-file id
  std::optional<std::string> icon;
  bool no_display = false;  // installed, but not shown among the apps
};

struct DesktopApps {
  // Desktop-file id without ".desktop" ("org.gnome.Terminal", "kde4-kate") to its entry.
  std::unordered_map<std::string, DesktopApp> by_id;
  // File names of the programs the entries start ("chromium", "firefox-esr").
  std::unordered_set<std::string> programs;
};

// The file name of the program an Exec line starts, past "env" and its assignments; none for an
// empty line.
std::optional<std::string> exec_program_name(std::string_view exec);

// Name, Icon, Exec, TryExec and whether the entry is hidden, from the [Desktop Entry] group.
struct DesktopEntry {
  std::optional<std::string> name;
  std::optional<std::string> icon;
  std::optional<std::string> exec;
  std::optional<std::string> try_exec;
  bool hidden = false;
  bool no_display = false;
};
DesktopEntry parse_desktop_entry(std::string_view text);

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications (with the standard
// defaults), most important first.
std::vector<std::string> xdg_application_dirs(const Roots& roots);

// Reads every entry below the given folders; an id found in an earlier folder wins.
DesktopApps read_desktop_apps(const std::vector<std::string>& dirs);

// Desktop-file ids that the app units of a control-group path may name, innermost unit first
// and, within a unit, the longest id first (the launcher part is optional and ids hold "-").
std::vector<std::string> app_unit_candidates(std::string_view cgroup);

// The app a control group belongs to, or null.
const DesktopApp* desktop_app_of(const DesktopApps& apps, std::string_view cgroup);
// Its desktop-file id, or none.
std::optional<std::string> desktop_app_id_of(const DesktopApps& apps, std::string_view cgroup);

// True when a component of the path is one of the OS's own units ("system.slice", "init.scope").
bool in_system_cgroup(std::string_view cgroup, const std::vector<std::string>& system_cgroups);

// The installed apps, re-read at most every five minutes so new installs show up.
struct DesktopAppsCache {
  DesktopApps apps;
  std::optional<std::chrono::steady_clock::time_point> read_at;
};
const DesktopApps& current_desktop_apps(DesktopAppsCache& cache, const Roots& roots,
                                        std::chrono::steady_clock::time_point now);

// Whether an application bundle folder such as "/Applications/Zed.app" exists. Desktops here
// keep no /Applications, so this finds one only where somebody made it.
bool app_bundle_exists(const std::string& bundle_path);

}  // namespace brevolin
