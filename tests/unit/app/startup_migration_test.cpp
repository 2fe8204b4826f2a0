#include "app/startup_migration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace brevolin {
namespace {

namespace fs = std::filesystem;

class StartupMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("brevolin-migration-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "Library/Application Support");
    fs::create_directories(base / "Library/LaunchAgents");
  }
  void TearDown() override { fs::remove_all(base); }
  void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path base;
  fs::path old_dir() { return base / "Library/Application Support/app.quenlo.desktop"; }
  fs::path new_dir() { return base / "Library/Application Support/app.brevolin.desktop"; }
};

TEST_F(StartupMigration, MovesTheEarlierSupportDirectoryOnlyIntoNothing) {
  migrate_support_dir(base.string());
  EXPECT_FALSE(fs::exists(new_dir()));  // nothing to move, nothing created
  fs::create_directory(old_dir());
  touch(old_dir() / "config.json");
  migrate_support_dir(base.string());
  EXPECT_TRUE(fs::exists(new_dir() / "config.json"));
  fs::create_directory(old_dir());
  migrate_support_dir(base.string());
  EXPECT_TRUE(fs::exists(old_dir()));  // both present: the old one stays
}

TEST_F(StartupMigration, LaunchAgentsBecomeTheLoginItem) {
  int registered = 0;
  auto count = [&] { ++registered; };
  replace_launch_agents(base.string(), count);
  EXPECT_EQ(registered, 0);
  touch(base / "Library/LaunchAgents/app.quenlo.desktop.plist");
  touch(base / "Library/LaunchAgents/app.brevolin.desktop.plist");
  replace_launch_agents(base.string(), count);
  EXPECT_EQ(registered, 1);
  EXPECT_FALSE(fs::exists(base / "Library/LaunchAgents/app.quenlo.desktop.plist"));
  EXPECT_FALSE(fs::exists(base / "Library/LaunchAgents/app.brevolin.desktop.plist"));
}

}  // namespace
}  // namespace brevolin
