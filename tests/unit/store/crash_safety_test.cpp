// A process killed with SIGKILL at any moment while saving must leave files that still read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "store/action_log.h"
#include "store/config_file.h"
#include "store/config_json.h"
#include "store/history_file.h"
#include "store/history_json.h"
#include "temp_dir.h"

namespace brevolin {
namespace {

[[noreturn]] void save_forever(const std::string& dir) {
  HistoryStore store;
  Config config;
  ActionLog log;
  for (std::uint64_t round = 0;; ++round) {
    // Sizes vary so that kills land in writes of different lengths.
    store.minutes.clear();
    for (std::uint64_t k = 0; k < 200 + round % 7 * 300; ++k) {
      SysPoint p;
      p.t = k * 60'000;
      p.cpu = static_cast<float>(round % 100) + 0.1f;
      p.topCpu = {{"group " + std::to_string(round), 1.5f}};
      store.minutes.push_back(std::move(p));
    }
    save_history(store, dir);
    config.seenVersion = std::string(round % 5000, 'v');
    config.snoozed["i" + std::to_string(round % 50)] = round;
    save_config(dir, config);
    append_action(log, ActionRecord{round, "stop-process", "1:2", 0, -1, std::string(round % 300, 's')}, dir);
  }
}

TEST(CrashSafety, KilledWhileSavingLeavesReadableStores) {
  testing::TempDir home;
  const std::string dir = home.path + "/support";
  std::mt19937 rng(12345);
  int killed_after_first_save = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(dir);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 40'000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    if (home.exists("support/history.json")) {
      ++killed_after_first_save;
      std::string why;
      EXPECT_TRUE(read_persisted_text(home.read("support/history.json"), &why)) << why;
    }
    if (home.exists("support/config.json")) {
      std::string why;
      EXPECT_TRUE(read_config_text(home.read("support/config.json"), &why)) << why;
    }
    if (home.exists("support/actions.json")) {
      std::string why;
      EXPECT_TRUE(read_action_log_text(home.read("support/actions.json"), &why)) << why;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(killed_after_first_save, 0);
}

}  // namespace
}  // namespace brevolin
