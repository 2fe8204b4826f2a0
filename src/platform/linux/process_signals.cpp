#include "platform/process_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/platform_facts.h"
#include "platform/processes.h"

namespace brevolin {
namespace {

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int pidfd_send_signal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Real and effective uid and the one-letter state of /proc/<pid>/status; none when the process
// is gone.
struct StatusFacts {
  std::uint32_t real_uid = 0;
  std::uint32_t effective_uid = 0;
  char state = '?';
};

std::optional<StatusFacts> read_status(const Roots& roots, std::uint32_t pid) {
  std::ifstream in(roots.proc + "/" + std::to_string(pid) + "/status");
  if (!in) return std::nullopt;
  StatusFacts f;
  bool have_uid = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("State:", 0) == 0) {
      auto pos = line.find_first_not_of(" \t", 6);
      if (pos != std::string::npos) f.state = line[pos];
    } else if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      fields >> f.real_uid >> f.effective_uid;
      have_uid = !fields.fail();
    }
  }
  if (!have_uid) return std::nullopt;
  return f;
}

bool exited_state(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

}  // namespace

SignalTarget open_signal_target(const Roots& roots, std::uint32_t pid, const ProcessStart& listed) {
  SignalTarget t;
  t.pid = pid;
  if (pid <= 1 || pid == static_cast<std::uint32_t>(::getpid())) {
    t.result = OpenResult::refused;
    return t;
  }
  // Open first, check after: once the handle is open it names that one process, so a start time
  // read afterwards that matches proves the handle is the planned process.
  t.handle.reset(pidfd_open(static_cast<pid_t>(pid)));
  if (!t.handle && errno == ESRCH) return t;  // gone
  auto start = process_start(roots, static_cast<std::int32_t>(pid));
  auto status = read_status(roots, pid);
  if (!start || !status) {
    // Kernel threads have no start time we list; a process that ended has none either.
    t.result = status && !start ? OpenResult::refused : OpenResult::gone;
    t.handle.reset();
    return t;
  }
  if (!same_start(listed, *start)) {
    t.result = OpenResult::mismatch;
    t.handle.reset();
    return t;
  }
  // The account grouping names the process by: only one that is the user's is ever signalled.
  const auto user = static_cast<std::uint32_t>(::getuid());
  if (process_account(status->effective_uid, status->real_uid, user) != user) {
    t.result = OpenResult::refused;
    t.handle.reset();
    return t;
  }
  t.result = OpenResult::ok;
  return t;
}

bool send_signal(const Roots& roots, const SignalTarget& target, const ProcessStart& listed,
                 int sig) {
  if (target.result != OpenResult::ok) return false;
  if (target.handle) return pidfd_send_signal(target.handle.get(), sig) == 0;
  // Without pidfds, narrow the reuse window: check the start time right before the signal.
  auto start = process_start(roots, static_cast<std::int32_t>(target.pid));
  if (!start || !same_start(listed, *start)) return false;
  return ::kill(static_cast<pid_t>(target.pid), sig) == 0;
}

bool still_running(const Roots& roots, const SignalTarget& target, const ProcessStart& listed) {
  if (target.handle) {
    // A pidfd turns readable when its process exits, zombie or not.
    pollfd p{target.handle.get(), POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r > 0) return false;
    if (r == 0) return true;
  }
  auto start = process_start(roots, static_cast<std::int32_t>(target.pid));
  if (!start || !same_start(listed, *start)) return false;
  auto status = read_status(roots, target.pid);
  return status && !exited_state(status->state);
}

}  // namespace brevolin
