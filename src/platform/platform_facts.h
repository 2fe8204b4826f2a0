// What counts as part of the operating system on the machine we run on: the paths of its own
// executables, the control groups of its services and the uids handed to people. The
// classification and grouping functions take these as a value, so one code path serves the
// running Linux build and the reference macOS table alike. The one rule of whose a process, a
// socket or an account is (the OS's, another person's, the user's) is decided here and nowhere
// else: groups, ports, sessions, refusals and the stop itself all ask it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/raw_process.h"
#include "platform/roots.h"
#include "util/words.h"

namespace brevolin {

struct PlatformFacts {
  std::vector<std::string> system_prefixes;    // an executable path starting with one is the OS's
  std::vector<std::string> system_path_parts;  // an executable path containing one is the OS's
  std::vector<std::string> system_cgroups;     // top-level control groups of system services
  std::uint32_t first_human_uid = 1000;        // UID_MIN: below it, system accounts
  std::string os_name{words::os_fallback};     // what the user calls the OS: os-release NAME
  std::optional<std::string> os_icon;          // the OS's logo file from the icon theme
  std::uint32_t last_human_uid = UINT32_MAX;   // UID_MAX: the last uid useradd hands out
  std::optional<std::uint32_t> nobody_uid;     // the account of unprivileged services
  // The end of the system's reserve above UID_MAX (Debian's 60000–65535: systemd's dynamic users,
  // nobody); a larger uid is a person's again, as a directory service (SSSD, AD) hands them out.
  std::uint32_t last_system_uid = 65535;
};

// Whether an executable path belongs to the OS by the table: one of its prefixes or path parts.
bool is_system_path(std::string_view path, const PlatformFacts& facts);

// Whose a process, a socket or an account is.
enum class Owner { os, person, user };

// By the account alone: root, system accounts below the first human uid, nobody and the system's
// reserve between the last human uid and `last_system_uid` are the OS's; the user's own uid is
// the user's, whatever its number; every other is another person's, a directory service's
// large uids too.
Owner account_owner(std::uint32_t uid, std::uint32_t user_uid, const PlatformFacts& facts);

// The account a process acts for, by the two uids the kernel weighs when the user signals it:
// the real uid, or the effective uid where only that one is not the user's. So a process is the
// user's account's only when both are the user's, and then the user's stop is never refused.
std::uint32_t process_account(std::uint32_t effective_uid, std::optional<std::uint32_t> real_uid,
                              std::uint32_t user_uid);
std::uint32_t process_account(const RawProcess& process, std::uint32_t user_uid);

// A control group of the OS's own services: one of `system_cgroups` anywhere in the path
// (system.slice, init.scope), or a plain service unit (not an app-…@….service) of the service
// manager of the user or of a system account (pipewire, the session bus, portals). Another
// person's units, a `systemd-run --user --unit=x.service` job of theirs too, are that person's.
bool is_system_cgroup(std::string_view cgroup, std::uint32_t user_uid, const PlatformFacts& facts);

// What decides whose a process is. The path is the program the kernel runs, never what the
// process says of itself (its argv[0]).
struct OwnerFacts {
  std::uint32_t uid = 0;                  // effective
  std::optional<std::uint32_t> real_uid;  // none: the same as `uid`
  std::optional<std::string_view> cgroup;
  std::optional<std::string_view> path;
};

// The OS's when its account is, when it runs in a control group of the OS's services, or runs one
// of the OS's programs; otherwise its account's: another person's or the user's.
Owner process_owner(const OwnerFacts& process, std::uint32_t user_uid, const PlatformFacts& facts);
Owner process_owner(const RawProcess& process, std::uint32_t user_uid, const PlatformFacts& facts);

// An empty table: no path, control group or user is the OS's.
PlatformFacts no_platform_facts();

// The macOS table: "/System/", "/usr/libexec/", "/usr/sbin/", privileged helpers; no user
// makes a process the OS's by itself there.
PlatformFacts mac_platform_facts();

// This machine: Linux system prefixes and cgroups, UID_MIN and UID_MAX from login.defs (1000 and
// 60000 without them), the system's reserve above them, nobody, the OS's name (os-release NAME,
// else the fallback) and its LOGO found in the icon themes.
PlatformFacts read_platform_facts(const Roots& roots);

// A number a login.defs text sets for `key` ("UID_MIN"); none when it does not set one.
std::optional<std::uint32_t> parse_login_defs_number(std::string_view text, std::string_view key);

}  // namespace brevolin
