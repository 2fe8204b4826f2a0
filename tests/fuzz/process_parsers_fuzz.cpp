// Any bytes through the parsers of a process's /proc files, the TCP tables, the ps listing and
// login.defs: none may crash or overflow, and what they accept must hold together.
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/proc_net_tcp.h"
#include "platform/linux/proc_pid.h"
#include "platform/platform_facts.h"
#include "platform/processes.h"
#include "sampler/ps_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace brevolin;

  if (const auto st = parse_pid_stat(text); st && st->comm.size() > text.size()) std::abort();
  if (const auto status = parse_pid_status(text)) (void)status->memory_bytes();
  (void)parse_pid_io(text);
  if (parse_cmdline(text).find('\0') != std::string::npos) std::abort();
  (void)parse_boot_time(text);
  (void)parse_login_defs_number(text, "UID_MIN");

  NamespaceSockets sockets;
  parse_proc_net_tcp(text, AF_INET, sockets);
  for (const auto& [inode, s] : sockets.by_inode)
    if (s.port == 0 || (s.listening && s.established)) std::abort();

  (void)parse_ps_time(text);
  PsState ps;
  apply_ps_output(ps, text, UptimeClock::time_point{}, 1'000'000);
  for (const auto& [pid, row] : ps.ps_rows)
    if (pid <= 0 || row.pid != pid || !(row.cpu_percent >= 0)) std::abort();
  return 0;
}
