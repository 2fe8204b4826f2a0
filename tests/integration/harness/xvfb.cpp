#include "harness/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "common/child_process.h"

namespace brevolin::testing {

Xvfb::Xvfb() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = spawn_process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        "1600x1000x24", "-nolisten", "tcp"},
                       {.keep_fds = {fds[1]}});
  close(fds[1]);
  // The number and its newline may come in two writes; the server fails if the pipe is gone
  // before the second.
  std::string number;
  char c = 0;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() { stop_process(pid_, SIGTERM); }

}  // namespace brevolin::testing
