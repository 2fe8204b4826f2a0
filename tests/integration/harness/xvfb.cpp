#include "harness/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/child_process.h"

namespace brevolin::testing {
namespace {

std::string socket_path(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

bool is_socket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// A server that ends gives its number up before it removes its socket file; one started on that
// number in between loses its file to the old one. So each test process starts from numbers of
// its own, away from the lowest free one that the test before it had, and goes on to the next
// number when one is taken or its file is not there.
Xvfb::Xvfb() {
  const int first = 100 + static_cast<int>(getpid() % 800);
  for (int number = first; number < first + 20; ++number)
    if (start(number)) return;
}

bool Xvfb::start(int number) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // -noreset: a server resets each time its last client leaves, and a program that connects
  // meanwhile (while a test's xwininfo comes and goes) finds no display and opens in the browser.
  pid_ = spawn_process({"Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]),
                        "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
                       {.keep_fds = {fds[1]}});
  close(fds[1]);
  // The number and its newline, written once the server takes connections, may come in two
  // writes; the server fails if the pipe is gone before the second. Nothing comes from a server
  // that could not take the number.
  std::string reported;
  char c = 0;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') reported.push_back(c);
  close(fds[0]);
  if (reported == std::to_string(number) && is_socket(socket_path(number))) {
    display_ = ":" + reported;
    return true;
  }
  stop_process(pid_, SIGTERM);
  pid_ = -1;
  return false;
}

bool Xvfb::reachable() const {
  if (display_.empty()) return false;
  return pid_ > 0 && kill(pid_, 0) == 0 && is_socket(socket_path(std::stoi(display_.substr(1))));
}

Xvfb::~Xvfb() { stop_process(pid_, SIGTERM); }

}  // namespace brevolin::testing
