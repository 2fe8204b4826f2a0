// A private D-Bus message bus for one test, torn down with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace brevolin::testing {

class PrivateBus {
 public:
  // `launcher` runs the daemon (as another user, say: a session bus lets only its own user in).
  // The daemon stays a child of the test, so it ends with the test however the test ends.
  explicit PrivateBus(const std::string& launcher = "") {
    std::vector<std::string> argv;
    std::istringstream words(launcher);
    for (std::string word; words >> word;) argv.push_back(word);
    // Its address and its pid, each through a pipe of its own: it closes each once written.
    int address[2], pid[2];
    if (pipe2(address, O_CLOEXEC) != 0) return;
    if (pipe2(pid, O_CLOEXEC) != 0) {
      close(address[0]);
      close(address[1]);
      return;
    }
    argv.insert(argv.end(), {"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                             "--nofork", "--print-address=" + std::to_string(address[1]),
                             "--print-pid=" + std::to_string(pid[1])});
    runner_ = spawn_process(argv, {.keep_fds = {address[1], pid[1]}});
    close(address[1]);
    close(pid[1]);
    address_ = first_line(address[0]);
    pid_ = std::atoi(first_line(pid[0]).c_str());
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    // The launcher, or the daemon itself.
    if (runner_ > 0) stop_process(runner_, SIGTERM);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  // Read up to its newline (a launcher keeps the pipe open), then closed.
  static std::string first_line(int fd) {
    std::string text;
    for (char c = 0; read(fd, &c, 1) == 1 && c != '\n';) text.push_back(c);
    close(fd);
    return text;
  }

  std::string address_;
  pid_t pid_ = 0;
  pid_t runner_ = -1;
};

}  // namespace brevolin::testing
