// A program of the user's that Debian keeps under /usr/lib (java in /usr/lib/jvm/…, Chromium in
// /usr/lib/chromium/) is the user's: a group of its own, its port offered to free, stopped on
// request. The program is a copy of python3 placed in a folder of its own under /usr/lib.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "harness/program.h"
#include "harness/test_user.h"

namespace brevolin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binding to port 0 lets the kernel pick a free loopback port. The number is printed with a flush
// so the parent's read sees it before the script sleeps, and the ten-minute sleep keeps the socket
// listening, and so listed, for the whole test.
constexpr const char* kListen =
    "import socket, time\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen()\n"
    "print(s.getsockname()[1], flush=True)\n"
    "time.sleep(600)\n";

// /usr/lib/brevolin-jvm-XXXXXX/bin/java listening on a loopback port, run as the test user;
// the folder goes with the object.
struct UsrLibProgram {
  std::string dir, path;
  // Stays -1 until the fork. The test sets it back to -1 once it has reaped the process itself, so
  // the destructor neither kills nor waits on a pid that may since have been reused.
  pid_t pid = -1;
  // Stays 0 when nothing arrives within 20 seconds; the test asserts it is positive before going
  // on.
  int port = 0;

  UsrLibProgram() {
    std::string tmpl = "/usr/lib/brevolin-jvm-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder under /usr/lib");
    dir = tmpl;
    ::chmod(dir.c_str(), 0755);
    fs::create_directories(dir + "/bin");
    path = dir + "/bin/java";
    // canonical follows the /usr/bin/python3 link, so the real interpreter binary is copied rather
    // than a link to it.
    fs::copy_file(fs::canonical("/usr/bin/python3"), path);
    ::chmod(path.c_str(), 0755);
    const auto user = test_user();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid = fork();
    // In the child, stdout goes into the pipe and the user is switched before exec, so the
    // listener belongs to the test user. _exit(127) is reached only if execle fails.
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      become(user);
      const char* env[] = {"PYTHONHOME=/usr", "PATH=/usr/bin:/bin", nullptr};
      execle(path.c_str(), "java", "-c", kListen, static_cast<char*>(nullptr), env);
      _exit(127);
    }
    // With the parent's write end closed, the read sees end of file if the child dies without
    // printing, instead of waiting for a writer that never comes.
    close(out[1]);
    pollfd pfd{out[0], POLLIN, 0};
    char buf[32] = {};
    // Waits at most 20,000 ms and reads at most 31 bytes, leaving room for the zero. atoi stops at
    // the newline, so "41873\n" gives 41873.
    if (poll(&pfd, 1, 20'000) == 1 && read(out[0], buf, sizeof buf - 1) > 0) port = std::atoi(buf);
    close(out[0]);
  }
  ~UsrLibProgram() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  UsrLibProgram(const UsrLibProgram&) = delete;
  UsrLibProgram& operator=(const UsrLibProgram&) = delete;
};

TEST(OsProcesses, AUsersProgramUnderUsrLibIsItsOwnStoppableGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to place a program under /usr/lib";
  UsrLibProgram java;
  ASSERT_GT(java.port, 0) << "the copied program did not listen";
  Program p;
  auto frame = p.wait_for_frame();
  ASSERT_TRUE(frame);

  const std::string id = "exec:" + java.path;
  bool grouped = false;
  const json groups = json::parse(*frame)["groups"];
  for (const json& g : groups) {
    if (g["id"] != id) continue;
    grouped = true;
    EXPECT_EQ(g["kind"], "cli");
    EXPECT_EQ(g["name"], "java");
    EXPECT_TRUE(g["canQuit"].get<bool>());
  }
  EXPECT_TRUE(grouped) << *frame;

  json row;
  const json ports = json::parse(p.invoke("ports").value);
  for (const json& r : ports) {
    if (r["port"] == java.port) row = r;
  }
  ASSERT_TRUE(row.is_object()) << "port " << java.port << " not listed";
  EXPECT_EQ(row["pid"], java.pid);
  EXPECT_EQ(row["groupId"], id);
  EXPECT_TRUE(row["canStop"].get<bool>());

  // A process target is "pid:startTime", for example "4242:1234567", so a reused pid is not taken
  // for this process.
  const std::string process =
      std::to_string(java.pid) + ":" + std::to_string(row["startTime"].get<std::uint64_t>());
  // Only a preview, which must succeed without stopping anything; the stop itself comes through
  // the port below.
  InvokeResult one =
      p.invoke("preview", json{{"kind", "stop-process"}, {"target", process}}.dump());
  EXPECT_TRUE(one.ok) << one.body;
  InvokeResult stop = p.invoke(
      "perform", json{{"kind", "stop-port"}, {"target", std::to_string(java.port)}}.dump());
  ASSERT_TRUE(stop.ok) << stop.body;
  int status = 0;
  EXPECT_EQ(waitpid(java.pid, &status, 0), java.pid);
  // The waitpid works because this test process forked the listener. The status must show that the
  // stop came as SIGTERM.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  java.pid = -1;
  EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace brevolin::testing
