// A child of the test holding a loopback TCP port, there until the object goes.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/test_user.h"

namespace brevolin::testing {

struct Listener {
  pid_t pid = -1;
  int port = 0;
  Listener() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "listen";
    port = ntohs(a.sin_port);
    // The user's process, as the program under test sees it.
    const auto user = test_user();
    pid = fork();
    if (pid == 0) {
      become(user);
      for (;;) pause();
    }
    close(fd);
  }
  ~Listener() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

}  // namespace brevolin::testing
