// One row of the process table as a full sample reads it, before classification and grouping.
// A process is its pid together with its start time: a reused pid is another process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brevolin {

struct RawProcess {
  std::string name;     // file name of the executable; "pid {}" for an approximate row without one
  std::string command;  // argv joined by single spaces; empty when unreadable
  std::optional<std::string> path;    // executable path
  std::optional<std::string> cwd;     // none when unreadable or empty, and for approximate rows
  std::optional<std::string> cgroup;  // control-group path; none when unread
  std::uint64_t start_time = 0;       // whole seconds since the epoch
  std::uint64_t start_ticks = 0;      // clock ticks since boot; 0 when not known
  std::uint64_t memory_bytes = 0;
  double disk_read_bps = 0;  // since the previous full sample; 0 on a first sighting
  double disk_write_bps = 0;
  std::int32_t pid = 0;
  std::int32_t ppid = 0;
  std::int32_t session = 0;  // session id; 0 when not known (approximate rows)
  std::uint32_t uid = 0;     // effective user id
  // The real user id; none where it was not read (a row of the ps listing): then the same as
  // `uid`. Whose the process is weighs both (process_account).
  std::optional<std::uint32_t> real_uid;
  float cpu_percent = 0;  // percent of one core; may exceed 100
  float watts = 0;
  std::int32_t responsible_pid = 0;  // the process itself when nothing else is responsible
  bool approximate = false;          // from the fallback listing, with fewer figures
  bool direct = true;                // read from the kernel; always !approximate
  // Whether its I/O counters could be read: another user's are kept from us, and with them the
  // sockets its traffic is counted by. Its disk and network rates are 0 when they were not.
  bool io_measured = true;

  bool operator==(const RawProcess&) const = default;
};

}  // namespace brevolin
