/*
 * Starts, waits for and stops test child processes. spawn_process resolves the program and builds
 * the argv and environment pointer arrays before fork, so the child does only system calls until
 * execve. wait_bounded polls waitpid up to a limit and then kills and reaps; stop_process sends a
 * signal and then waits with a grace period.
 */
#include "common/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace brevolin::testing {
namespace {

std::string find_program(const std::string& name) {
  // An empty PATH element stands for the current directory, hence "./".
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    candidate += (candidate.empty() ? "./" : "/") + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  // When nothing is found the bare name is returned; execve then fails and the child exits 127.
  return name;
}

// The pointers borrow the strings' buffers, so the vector must outlive them and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& set,
                                          const std::vector<std::string>& unset) {
  const auto named = [](std::string_view kv, std::string_view name) {
    // The '=' must follow the name at once, so "PATHX=1" is not taken for PATH.
    return kv.size() > name.size() && kv.starts_with(name) && kv[name.size()] == '=';
  };
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string_view kv(*e);
    const std::string_view name = kv.substr(0, kv.find('='));
    const auto replaced = [&](const std::string& s) { return named(s, name); };
    if (std::none_of(set.begin(), set.end(), replaced) &&
        std::find(unset.begin(), unset.end(), name) == unset.end())
      out.emplace_back(kv);
  }
  out.insert(out.end(), set.begin(), set.end());
  return out;
}

pid_t spawn_process(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) return -1;
  const std::string program = find_program(argv[0]);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs = pointers(args);
  // Built even when unused, so every pointer exists before the fork.
  std::vector<std::string> env = options.env.value_or(std::vector<std::string>{});
  std::vector<char*> env_ptrs = pointers(env);
  char** envp = options.env ? env_ptrs.data() : environ;
  const char* output = options.output ? options.output->c_str() : nullptr;
  const char* cwd = options.cwd ? options.cwd->c_str() : nullptr;

  // Read before fork for the check after PR_SET_PDEATHSIG: if the parent already ended, that
  // signal would never come.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) {
    // Here too, so the group exists before anything is signalled, whichever runs first.
    if (pid > 0 && options.own_group) ::setpgid(pid, pid);
    return pid;
  }
  // From here on only system calls: no allocation, no lock.
  if (options.own_group) ::setpgid(0, 0);
  if (output) {
    const int fd = ::open(output, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Exit 126 marks a setup failure in the child, and 127 a failed execve.
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(126);
  }
  for (int fd : options.keep_fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  if (options.user) {
    // setgroups and setgid must come before setuid, which drops the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(options.user->second) != 0 ||
        ::setuid(options.user->first) != 0)
      ::_exit(126);
    // Changing ids makes a process undumpable, which hides its /proc entries from that user.
    ::prctl(PR_SET_DUMPABLE, 1);
  }
  // Ends with the test even when the test is killed (after the change of user, which clears it).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(126);
  if (cwd && ::chdir(cwd) != 0) ::_exit(126);
  ::execve(program.c_str(), arg_ptrs.data(), envp);
  ::_exit(127);
}

std::optional<int> wait_bounded(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    // For example, a pid that is not this process's child or was already reaped.
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

void stop_process(pid_t pid, int signal, std::chrono::milliseconds grace) {
  // kill with 0 or -1 would signal a whole group or every permitted process.
  if (pid <= 0) return;
  ::kill(pid, signal);
  wait_bounded(pid, grace);
}

}  // namespace brevolin::testing
