/*
 * Reads and writes the bridge's sockets directly and reads the program's figures from /proc. The
 * socket helpers share one pattern: connect_loopback gives a blocking descriptor, and each reader
 * sets SO_RCVTIMEO first so a silent peer ends the read after `seconds` instead of blocking
 * forever. as_program_user forks, runs its work as the test user and carries the returned string
 * back through a pipe.
 */
#include "harness/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness/test_user.h"

namespace brevolin::testing {

int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The end of the answer is worked out once, when the blank line closing the head first arrives.
// For example, a head ending at offset 100 with "Content-Length: 5" gives end 100 + 4 + 5 = 109.
// Without that exact header spelling in the head, end is just past the head.
std::string read_answer(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  char buf[4096];
  std::size_t end = std::string::npos;
  while (end == std::string::npos || answer.size() < end) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
    std::size_t head = answer.find("\r\n\r\n");
    if (head == std::string::npos || end != std::string::npos) continue;
    std::size_t at = answer.find("\r\nContent-Length: ");
    end =
        head + 4 + (at != std::string::npos && at < head ? std::stoul(answer.substr(at + 18)) : 0);
  }
  return answer;
}

// recv returns 0 only when the peer closed, so `ended` is false after a timeout (-1) or an error.
std::string read_to_end(int fd, int seconds, bool& ended) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string received;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) received.append(buf, static_cast<std::size_t>(n));
  ended = n == 0;
  return received;
}

// The marker is checked before each recv, so reading stops at the first chunk holding it; bytes
// after the marker in that chunk are kept.
std::string read_until(int fd, const std::string& marker, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string seen;
  char buf[4096];
  for (ssize_t n; seen.find(marker) == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    seen.append(buf, static_cast<std::size_t>(n));
  return seen;
}

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The user is looked up before the fork, so a throw from test_user() happens in this process. If
// become fails, the child exits with 126 before writing, and the result is empty.
std::string as_program_user(const std::function<std::string()>& work) {
  const auto user = test_user();
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    become(user);
    std::string result = work();
    for (std::size_t at = 0; at < result.size();) {
      ssize_t n = write(out[1], result.data() + at, result.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and static destructors of the state copied from the parent.
    _exit(0);
  }
  // The parent must close its own write end, or read would never see end of file once the child
  // exits.
  close(out[1]);
  std::string result;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    result.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(child, nullptr, 0);
  return result;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::size_t open_sockets(pid_t pid) {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code unread;
    // A link that can't be read gives an empty path and counts 0; the bool adds 0 or 1.
    n += std::filesystem::read_symlink(it->path(), unread).string().starts_with("socket:");
  }
  return n;
}

ThreadTime main_thread_time(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::ifstream in(task + "/schedstat");
  ThreadTime t;
  in >> t.running >> t.waiting;
  std::ifstream status(task + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.sleeps = std::stoull(line.substr(24));
  return t;
}

}  // namespace brevolin::testing
