// What counts as part of the operating system on the machine we run on: the paths of its own
// executables, the control groups of its services and the first uid handed to people. The
// classification and grouping functions take these as a value, so one code path serves the
// running Linux build and the reference macOS table alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/roots.h"
#include "util/words.h"

namespace brevolin {

struct PlatformFacts {
  std::vector<std::string> system_prefixes;    // an executable path starting with one is the OS's
  std::vector<std::string> system_path_parts;  // an executable path containing one is the OS's
  std::vector<std::string> system_cgroups;     // top-level control groups of system services
  std::uint32_t first_human_uid = 1000;
  std::string os_name{words::os_fallback};  // what the user calls the OS: os-release NAME
  std::optional<std::string> os_icon;       // the OS's logo file from the icon theme
};

// Whether an executable path belongs to the OS by the table: one of its prefixes or path parts.
bool is_system_path(std::string_view path, const PlatformFacts& facts);

// A control group of the OS's own services: one of `system_cgroups` anywhere in the path
// (system.slice, init.scope), or a plain service unit of a user's service manager
// (user@UID.service/…/<name>.service that is not an app-…@….service unit).
bool is_system_cgroup(std::string_view cgroup, const PlatformFacts& facts);

// The OS's process: a system user's (uid below the first human uid, root included), in a
// system control group, or running an executable from the OS's folders. Decides grouping, the
// background-service test and what may be stopped.
bool is_os_process(std::uint32_t uid, const std::optional<std::string>& cgroup,
                   const std::optional<std::string>& path, const PlatformFacts& facts);

// An empty table: no path, control group or user is the OS's.
PlatformFacts no_platform_facts();

// The macOS table: "/System/", "/usr/libexec/", "/usr/sbin/", privileged helpers; no user
// makes a process the OS's by itself there.
PlatformFacts mac_platform_facts();

// This machine: Linux system prefixes and cgroups, UID_MIN from login.defs (1000 without one),
// the OS's name (os-release NAME, else the fallback) and its LOGO found in the icon themes.
PlatformFacts read_platform_facts(const Roots& roots);

// UID_MIN of a login.defs text; none when it does not set one.
std::optional<std::uint32_t> parse_login_defs_uid_min(std::string_view text);

}  // namespace brevolin
