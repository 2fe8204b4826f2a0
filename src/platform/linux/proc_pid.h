// Parsers of the files under /proc/<pid>: bytes in, record out, no file system.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// Why a /proc/<pid> file could not be opened or read: the process is gone (its pid no longer
// names it), or the program itself ran short of descriptors or memory, and the process lives on.
inline bool process_gone(int err) { return err == ENOENT || err == ESRCH; }
inline bool short_of_resources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

struct PidStat {
  std::string comm;  // raw bytes between the first "(" and the last ")"
  char state = 0;
  std::int32_t ppid = 0;
  std::int32_t session = 0;
  std::uint32_t flags = 0;
  std::uint64_t utime = 0;  // clock ticks
  std::uint64_t stime = 0;
  std::uint64_t starttime = 0;  // clock ticks after boot
  // Where its arguments lie in its memory: a new program (exec) puts them elsewhere, even one of
  // the same name. 0 where the kernel does not tell (another account's process, an old kernel).
  std::uint64_t args_at = 0;
  bool kernel_thread() const { return (flags & 0x00200000u) != 0; }  // PF_KTHREAD
  // A zombie or a dead task: it has ended and only waits to be collected.
  bool ended() const { return state == 'Z' || state == 'X' || state == 'x'; }
};

struct PidStatus {
  std::uint32_t real_uid = 0;
  std::uint32_t uid = 0;  // effective
  std::uint64_t rss_anon_kb = 0;
  std::uint64_t rss_shmem_kb = 0;
  std::uint64_t swap_kb = 0;
  std::uint64_t memory_bytes() const { return (rss_anon_kb + rss_shmem_kb + swap_kb) * 1024; }
};

struct PidIo {
  std::uint64_t read_bytes = 0;
  std::uint64_t write_bytes = 0;
};

// A process name may hold ")" and spaces, so the fields start after the last ")".
std::optional<PidStat> parse_pid_stat(std::string_view text);
// None without a "Uid:" line; the memory lines are absent for kernel threads and zombies (0).
std::optional<PidStatus> parse_pid_status(std::string_view text);
std::optional<PidIo> parse_pid_io(std::string_view text);
// NUL-separated arguments joined by single spaces; trailing empty arguments dropped, any bytes
// replaced into valid UTF-8.
std::string parse_cmdline(std::string_view bytes);

}  // namespace brevolin
