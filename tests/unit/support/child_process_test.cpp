// The tests' own way of starting children, which must hold while other threads of the test
// allocate: a copy of a threaded process that allocates can stop on a lock held at the fork.
#include "common/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace brevolin::testing {
namespace {

TEST(ChildProcess, StartsFreshProgramsWhileAnotherThreadAllocates) {
  std::atomic<bool> stop{false};
  // Threads that start and allocate, as a loopback server starting its pool does.
  std::thread busy([&] {
    while (!stop) {
      std::vector<std::thread> pool;
      for (int t = 0; t < 4; ++t)
        pool.emplace_back([] {
          std::vector<std::unique_ptr<char[]>> blocks;
          for (int size = 16; size < 1 << 20; size *= 2) blocks.emplace_back(new char[size]);
        });
      for (auto& t : pool) t.join();
    }
  });
  int ended = 0;
  for (int i = 0; i < 20; ++i) {
    const pid_t pid =
        spawn_process({"sh", "-c", "exit 7"}, {.env = environment_with({"ANSWER=7"}, {"HOME"})});
    const auto status = wait_bounded(pid, std::chrono::seconds(10));
    ended += status && WIFEXITED(*status) && WEXITSTATUS(*status) == 7;
  }
  stop = true;
  busy.join();
  EXPECT_EQ(ended, 20);
}

TEST(ChildProcess, AWaitPastItsLimitKillsTheChild) {
  const pid_t pid = spawn_process({"sleep", "60"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_bounded(pid, std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_NE(::kill(pid, 0), 0) << "the child is still there";
}

TEST(ChildProcess, TheEnvironmentIsLaidOverThisProcesssOwn) {
  ::setenv("BREVOLIN_KEPT", "kept", 1);
  ::setenv("BREVOLIN_GONE", "gone", 1);
  ::setenv("BREVOLIN_SET", "old", 1);
  const auto env = environment_with({"BREVOLIN_SET=new"}, {"BREVOLIN_GONE"});
  const auto has = [&](const std::string& kv) {
    return std::find(env.begin(), env.end(), kv) != env.end();
  };
  EXPECT_TRUE(has("BREVOLIN_KEPT=kept"));
  EXPECT_TRUE(has("BREVOLIN_SET=new"));
  EXPECT_FALSE(has("BREVOLIN_SET=old"));
  EXPECT_FALSE(has("BREVOLIN_GONE=gone"));
}

}  // namespace
}  // namespace brevolin::testing
