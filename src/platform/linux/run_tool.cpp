/*
 * Runs an external tool with stdin and stderr on /dev/null and stdout into a pipe, keeps its
 * output up to a byte limit, and holds one deadline over both reading and waiting for exit.
 * run_tool spawns with posix_spawn and the environment from tool_environment, then drains the pipe
 * with poll in slices of at most one second. After that it polls waitpid and kills the tool with
 * SIGKILL once time runs out.
 */
#include "platform/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/unique_fd.h"

extern char** environ;

namespace brevolin {
namespace {

// The environment for the tool: ours, with the locale forced to C so its output format is the
// one we parse.
std::vector<std::string> tool_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view kv(*e);
    if (kv.starts_with("LC_ALL=") || kv.starts_with("LANG=") || kv.starts_with("LANGUAGE="))
      continue;
    env.emplace_back(kv);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

}  // namespace

std::optional<ToolRun> run_tool(const std::string& program, const std::vector<std::string>& argv,
                                std::chrono::milliseconds limit, std::size_t max_output) {
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the child. The dup2 copy on fd 1 does not carry the flag,
  // so it alone reaches the tool.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // The child gets SIGPIPE at its default action and an empty signal mask, so an ignored SIGPIPE
  // or a blocked mask in this process does not pass into the tool.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings = tool_environment();
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  // Dropping the parent's write end lets the pipe report end of output once the tool closes its
  // stdout or exits.
  write_end.reset();

  ToolRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of output
    // Output past max_output is still read but dropped, so the tool is not stalled on a full pipe.
    // With a limit of 10 and 8 bytes held, 2 bytes of the next chunk are kept.
    const std::size_t room = max_output - std::min(max_output, run.output.size());
    run.output.append(buf, std::min(room, static_cast<std::size_t>(n)));
  }
  read_end.reset();  // a tool still writing gets EPIPE rather than blocking
  // A tool that closed its output may still be running: the limit holds for its exit too.
  int status = 0;
  pid_t done = 0;
  while (!run.timed_out) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done != 0 && !(done < 0 && errno == EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline)
      run.timed_out = true;
    else
      ::usleep(2000);
  }
  if (run.timed_out) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // exit_status is only assigned for a normal exit within the deadline, not for a timeout or a
  // death by signal.
  if (!run.timed_out && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

}  // namespace brevolin
