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
#include "support/temp_dir.h"

namespace brevolin {
namespace {

// Writes one byte to `ready` once every store has been saved, so the parent's kills start only
// when there are files to tear, however slow the disk's syncs are.
[[noreturn]] void save_forever(const std::string& dir, int ready) {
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
    append_action(
        log, ActionRecord{round, "stop-process", "1:2", 0, -1, std::string(round % 300, 's')}, dir);
    if (round == 0) {
      const char byte = 1;
      (void)!::write(ready, &byte, 1);
      ::close(ready);
    }
  }
}

TEST(CrashSafety, KilledWhileSavingLeavesReadableStores) {
  testing::TempDir home;
  const std::string dir = home.path + "/support";
  std::mt19937 rng(12345);
  // A fixed number of kills at random points after a first complete save: the files exist from
  // the first round on, so every kill lands in or between writes of files that must stay whole.
  for (int kill_round = 0; kill_round < 25 && !HasFailure(); ++kill_round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      save_forever(dir, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    const ssize_t got = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    if (got == 1)
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself";
    ASSERT_EQ(got, 1) << "the saving child never finished a first save";

    for (const char* name : {"support/history.json", "support/config.json", "support/actions.json"})
      ASSERT_TRUE(home.exists(name)) << name;
    std::string why;
    EXPECT_TRUE(read_persisted_text(home.read("support/history.json"), &why)) << why;
    EXPECT_TRUE(read_config_text(home.read("support/config.json"), &why)) << why;
    EXPECT_TRUE(read_action_log_text(home.read("support/actions.json"), &why)) << why;
  }
}

}  // namespace
}  // namespace brevolin
