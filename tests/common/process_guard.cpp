// Nothing a test process starts outlives it, however it ends: its tests passed or failed, a
// library called exit() in the middle of one (Xlib does on an X error), it crashed, or it was
// killed (ctest kills a test past its time, with SIGKILL). Every test binary links this file; it
// needs no call.
//
// At its start the process leads a session of its own and marks its environment, which whatever
// it starts inherits. At its exit it ends every descendant. A guard outside its process tree waits
// for it to end otherwise (ctest's kill of a test past its time walks that tree), and then ends
// what is left in its session or carries its mark (a program started in a session of its own, a
// daemon's or a dead program's children, a bus's services).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin::testing {
namespace {

constexpr const char* kMark = "BREVOLIN_TEST_PROCESS";

struct Row {
  char state = 0;
  pid_t parent = 0, session = 0;
  unsigned long long start = 0;  // clock ticks after boot
  std::string command;
};

std::string read_small(const std::string& path, std::size_t limit) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (ssize_t n; out.size() < limit && (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// "pid (command) state parent group session …": the command may hold spaces and parentheses.
bool read_row(pid_t pid, Row& row) {
  const std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat", 4096);
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  row.command = stat.substr(open + 1, close - open - 1);
  int group = 0;
  return std::sscanf(
             stat.c_str() + close + 1,
             " %c %d %d %d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
             &row.state, &row.parent, &group, &row.session, &row.start) == 5;
}

std::map<pid_t, Row> process_table() {
  std::map<pid_t, Row> table;
  if (DIR* dir = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(dir)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      Row row;
      if (pid > 0 && read_row(pid, row)) table[pid] = std::move(row);
    }
    ::closedir(dir);
  }
  return table;
}

// Whether the process's environment carries `token` in the mark's list. An environment this
// process may not read (another account's, without the right to trace it) carries none.
bool marked(pid_t pid, std::string_view token) {
  const std::string env = read_small("/proc/" + std::to_string(pid) + "/environ", 1 << 20);
  const std::string name = std::string(kMark) + "=";
  for (std::size_t at = 0; at < env.size();) {
    const std::size_t end = std::min(env.find('\0', at), env.size());
    std::string_view entry(env.data() + at, end - at);
    if (entry.starts_with(name)) {
      entry.remove_prefix(name.size());
      while (!entry.empty()) {
        const std::size_t comma = entry.find(',');
        if (entry.substr(0, comma) == token) return true;
        if (comma == std::string_view::npos) break;
        entry.remove_prefix(comma + 1);
      }
    }
    at = end + 1;
  }
  return false;
}

struct Owner {
  pid_t pid = 0;
  unsigned long long start = 0;
  std::string token;  // "pid.start", unique for the machine's uptime
  pid_t guard = 0;    // spared until the owner's own end is done
};

// Made before the program's own static objects: a pointer needs no construction of its own that
// would come after.
const Owner* g_owner = nullptr;

// What the owner left: its descendants (while it lives), the members of its session and whatever
// carries its mark, none older than the owner itself.
std::map<pid_t, Row> left_by(const Owner& owner) {
  std::map<pid_t, Row> table = process_table();
  std::map<pid_t, Row> out;
  const pid_t self = ::getpid();
  for (const auto& [pid, row] : table) {
    if (pid == self || pid == owner.pid || pid == owner.guard) continue;
    if (row.state == 'Z' || row.state == 'X' || row.start < owner.start) continue;
    bool ours = row.session == owner.pid;
    for (pid_t up = row.parent; !ours && up > 1; up = table.count(up) ? table[up].parent : 0)
      ours = up == owner.pid;
    if (ours || marked(pid, owner.token)) out[pid] = row;
  }
  return out;
}

// Kills what the owner left until nothing is left (or ten seconds have gone), reaping what comes
// to this process, and says what it ended.
void end_what_is_left(const Owner& owner, const char* when) {
  std::map<pid_t, std::string> ended;
  for (int round = 0; round < 100; ++round) {
    const std::map<pid_t, Row> left = left_by(owner);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (left.empty()) break;
    for (const auto& [pid, row] : left) {
      ::kill(pid, SIGKILL);
      ended.emplace(pid, row.command);
    }
    ::usleep(100 * 1000);
  }
  // What ended below this process is reaped here; an ended program's own ended children come
  // to it only once the program is reaped.
  for (int round = 0; round < 50; ++round) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    bool waiting = false;
    for (const auto& [pid, row] : process_table())
      waiting = waiting || (row.parent == ::getpid() && row.state == 'Z');
    if (!waiting) break;
    ::usleep(10 * 1000);
  }
  if (ended.empty()) return;
  std::string line = std::string(when) + ", ended what it left running:";
  for (const auto& [pid, command] : ended) line += " " + std::to_string(pid) + " (" + command + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The guard: forwards the exit signals a terminal or a job runner sends to the group it stays
// in, and once the test process has ended without its own end running, ends what it left. It
// lives outside the test's process tree, where ctest's kill of a test past its time, which walks
// that tree, does not reach it.
[[noreturn]] void guard(const Owner& owner, int owner_fd) {
  ::prctl(PR_SET_NAME, "test-guard");
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  const int moved = ::fcntl(owner_fd, F_DUPFD_CLOEXEC, 3);
  if (moved != 3) {
    ::dup2(moved, 3);
    ::close(moved);
  }
  if (::close_range(4, ~0U, 0) != 0)
    for (int fd = 4; fd < 1024; ++fd) ::close(fd);
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  const int signals = ::signalfd(-1, &set, SFD_CLOEXEC);
  for (;;) {
    pollfd fds[2] = {{3, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, signals >= 0 ? 2 : 1, -1) < 0) continue;
    if (fds[0].revents) break;  // the test process ended
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) == sizeof info)
      ::kill(owner.pid, static_cast<int>(info.ssi_signo));
  }
  end_what_is_left(owner, ("The test process " + std::to_string(owner.pid) + " was ended").c_str());
  ::_exit(0);
}

void at_exit() {
  // A forked child of the test that calls exit() ends nothing of its parent's.
  if (!g_owner || ::getpid() != g_owner->pid) return;
  end_what_is_left(*g_owner, "At the test process's exit");
  if (g_owner->guard > 0) {
    ::kill(g_owner->guard, SIGKILL);
  }
}

__attribute__((constructor(101))) void start_guarded() {
  Owner owner;
  owner.pid = ::getpid();
  Row row;
  if (!read_row(owner.pid, row)) return;
  owner.start = row.start;
  owner.token = std::to_string(owner.pid) + "." + std::to_string(owner.start);
  // Kept after the marks of the test processes above this one (a test that runs another).
  const char* above = std::getenv(kMark);
  const std::string marks = above && *above ? std::string(above) + "," + owner.token : owner.token;
  ::setenv(kMark, marks.c_str(), 1);
  // No child subreaper: a program whose parent ended must still be an orphan of the system's, as
  // the tests of orphans expect. Before the new session, so the guard stays in the group a
  // terminal's Ctrl+C reaches; started through a child that ends at once, so it is nobody's child
  // in the test's tree, and it learns of the test's end through a descriptor of the test process.
  const int owner_fd = static_cast<int>(::syscall(SYS_pidfd_open, owner.pid, 0));
  int told[2] = {-1, -1};
  if (owner_fd >= 0 && ::pipe2(told, O_CLOEXEC) == 0) {
    const pid_t middle = ::fork();
    if (middle == 0) {
      ::close(told[0]);
      const pid_t guard_pid = ::fork();
      if (guard_pid == 0) {
        ::close(told[1]);
        guard(owner, owner_fd);
      }
      [[maybe_unused]] const ssize_t n = ::write(told[1], &guard_pid, sizeof guard_pid);
      ::_exit(0);
    }
    ::close(told[1]);
    pid_t guard_pid = 0;
    if (middle > 0) {
      if (::read(told[0], &guard_pid, sizeof guard_pid) != sizeof guard_pid) guard_pid = 0;
      ::waitpid(middle, nullptr, 0);
    }
    ::close(told[0]);
    owner.guard = guard_pid > 0 ? guard_pid : 0;
  }
  if (owner_fd >= 0) ::close(owner_fd);
  // Fails where this process already leads a group (started from a shell's job control): what
  // it starts is still found by its mark and, at its exit, as its descendants.
  ::setsid();
  g_owner = new Owner(owner);
  std::atexit(at_exit);
}

}  // namespace
}  // namespace brevolin::testing
