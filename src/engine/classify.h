// What a process is, from the text the process table gathered about it: its kind, whether it is
// a known background service, a forgotten server, and short human names for servers, tools and
// paths. Pure functions of their arguments (tool_app_path alone asks the platform whether a
// bundle exists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/orphan.h"
#include "model/frame.h"
#include "model/raw_process.h"
#include "platform/platform_facts.h"

namespace brevolin {

ProcessKind classify_process(const RawProcess& row);

// The short name of the MCP server a command line runs, or none when it runs none.
std::optional<std::string> mcp_server_name(std::string_view command);

// "vite", "python http.server", … or the program's file name.
std::string dev_server_label(std::string_view command);

bool contains_ignore_case(std::string_view text, std::string_view pattern);

// Databases, container engines, sync clients and the OS's own daemons, which are never counted
// as forgotten servers. facts supplies what "the OS's own" means here, for the user user_uid.
bool is_background_service(const RawProcess& row, const PlatformFacts& facts,
                           std::uint32_t user_uid);

// The installed application bundle of a tool, when something exists at its path.
std::optional<std::string> tool_app_path(SessionTool tool);

// The last component of a path; none for "", "/" and a path ending in "..".
std::optional<std::string> path_file_name(std::string_view path);

// The outermost "….app" bundle a path lies in.
std::optional<std::string> app_bundle_path(std::string_view path);

// The project a process works in: its working folder, unless that is absent, empty, "/", the
// user's home folder itself (where everything starts that was never meant as a project), or one
// of the kernel's and the system's own folders (/proc, /sys, /dev, /run, /usr, …).
std::optional<std::string> project_folder(const std::optional<std::string>& cwd,
                                          std::string_view home);

// Whether a lower-cased command line carries one of the server markers (MCP servers, dev servers,
// language servers, headless browsers).
bool has_server_marker(std::string_view lower_command);

// Walks a table for server-like processes the user left behind: their own, not claimed by a
// session, orphaned, carrying a server marker, no background service and more than 300 s old.
struct ServerProcessScan {
  std::span<const RawProcess> rows;
  std::span<const std::int32_t> claimed;
  const OrphanParents* parents = nullptr;
  const PlatformFacts* facts = nullptr;
  std::uint64_t now_s = 0;    // the sample's wall clock, whole seconds since the epoch
  std::uint32_t own_uid = 0;  // the program's user: another account's servers are not theirs
  std::size_t next = 0;
};

std::optional<RawProcess> next_server_process(ServerProcessScan& scan);

}  // namespace brevolin
