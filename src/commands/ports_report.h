// Which TCP ports the user's own processes listen on, one row per process and port, and which
// ports other accounts and the OS hold, as far as the kernel's socket table tells.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/port_owner.h"
#include "model/frame.h"
#include "model/raw_process.h"
#include "platform/platform_facts.h"
#include "platform/tcp_sockets.h"

namespace brevolin {

struct PortEntry {
  std::uint16_t port = 0;
  std::uint32_t connections = 0;
  std::uint32_t pid = 0;
  std::uint64_t startTime = 0;
  std::string process;
  std::string command;  // at most 300 characters
  std::string groupId;  // empty when no group claims the process
  std::string groupName;
  std::optional<GroupKind> groupKind;
  std::optional<std::string> iconPath;
  std::optional<std::string> project;
  std::optional<std::string> projectPath;
  std::uint64_t ageSecs = 0;
  std::uint64_t memoryBytes = 0;
  float cpuPercent = 0;
  bool canStop = false;
  std::optional<std::string> hint;
  // False for a port another account or the OS holds, whose process cannot be read: only the
  // port, its connections and its owner are known, and the rest is answered as null.
  bool readable = true;
  // Whether the listening socket is the user's account's: every readable row, and a socket of
  // theirs whose holder cannot be read (a program that made itself non-dumpable, or another
  // account running a setuid program of the user's).
  bool yours = true;

  bool operator==(const PortEntry&) const = default;
};

// What the report reads: the last Frame's groups (copied before `inner` is taken), and under
// `inner` the last full sample's rows and attribution, with the sockets read now.
struct PortsInputs {
  const std::vector<Group>* groups = nullptr;
  const std::vector<RawProcess>* raw_processes = nullptr;
  const std::unordered_map<std::int32_t, std::string>* process_groups = nullptr;
  std::function<std::vector<PortUse>(std::int32_t pid)> listening_ports;
  const PlatformFacts* facts = nullptr;
  std::uint32_t own_uid = 0;
  std::uint32_t own_pid = 0;  // never stoppable from here: the program does not stop itself
  std::uint64_t now_secs = 0;
  std::string home;  // the user's home folder: a process working there is in no project
  // Every listening socket of the kernel's table with its owner, read now.
  std::vector<TcpListener> listeners;
  // Whether a process we may read holds every socket of a listener (held_where_readable); asked
  // only about the user's listeners none of the rows holds. Unset: taken as held.
  std::function<bool(const TcpListener&)> held_where_readable;
  AccountNames account_names;
};

// Ordered by port; the walk order kept among equal ports; a repeated (pid, port) answered once.
// A port none of the user's rows holds but another account or the OS listens on, or a socket of
// the user's whose holder cannot be read, gets one row per owner, after the user's rows of lower
// ports.
std::vector<PortEntry> list_listening_ports(const PortsInputs& in);

// The project of a working folder: its last component, none for "/" or a last "..".
std::optional<std::string> project_of(const std::optional<std::string>& cwd);

std::string ports_json(const std::vector<PortEntry>& rows);

}  // namespace brevolin
