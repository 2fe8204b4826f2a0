// A private D-Bus message bus for one test, torn down with it.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brevolin::testing {

class PrivateBus {
 public:
  // `launcher` runs the daemon (as another user, say: a session bus lets only its own user in).
  explicit PrivateBus(const std::string& launcher = "") {
    FILE* p = popen((launcher + "dbus-daemon --config-file=/usr/share/dbus-1/session.conf --fork "
                                "--print-address=1 --print-pid=1")
                        .c_str(),
                    "r");
    if (!p) return;
    char line[512];
    if (fgets(line, sizeof line, p)) address_ = std::string(line, strcspn(line, "\n"));
    if (fgets(line, sizeof line, p)) pid_ = atoi(line);
    pclose(p);
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int pid_ = 0;
};

}  // namespace brevolin::testing
