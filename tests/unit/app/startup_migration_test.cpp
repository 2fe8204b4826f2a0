/*
 * Tests the start-up step that moves the data folder out of Library/Application Support under HOME
 * into the support folder under the data folder, the rename from the earlier folder name, and the
 * step that replaces launch agent files with a login item. Each test builds a scratch HOME under
 * the temp directory, seeds it with make_legacy or by hand, and calls migrate, which runs
 * migrate_support_dir and returns what the step wrote to its log. An empty result means the step
 * reported nothing.
 */
#include "app/startup_migration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brevolin {
namespace {

namespace fs = std::filesystem;

// A fixture HOME with its data folder below it, unless a test puts the data folder elsewhere.
class StartupMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test runs from sharing a tree; remove_all clears a
    // tree left by an earlier crashed run.
    base = fs::temp_directory_path() / ("brevolin-migration-" + std::to_string(::getpid()));
    fs::remove_all(base);
    // LaunchAgents makes Library non-empty by default, so Library is only removed in tests that
    // delete LaunchAgents first.
    fs::create_directories(base / "Library/LaunchAgents");
    data = base / ".local/share";
  }
  void TearDown() override {
    fs::remove_all(base);
    // elsewhere stays empty unless the cross-file-system test fills it, and removing an empty path
    // would be meaningless.
    if (!elsewhere.empty()) fs::remove_all(elsewhere);
  }
  void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    // lstat reports the entry itself rather than a link's target, and the mask keeps only the
    // permission bits; 0 stands for an entry that can't be read.
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Makes the old folder as the program made it: private folders, private files.
  void make_legacy() {
    // Library, Application Support and the old folder all get 0700, matching what the step treats
    // as folders it made itself.
    for (const fs::path& d : {base / "Library", library(), legacy()}) {
      fs::create_directories(d);
      ::chmod(d.c_str(), 0700);
    }
    touch(legacy() / "config.json", R"({"onboarded":true})");
    touch(legacy() / "history.json", "{}");
    for (const char* f : {"config.json", "history.json"}) ::chmod((legacy() / f).c_str(), 0600);
  }
  // Runs the step and gives what it said.
  std::string migrate() {
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream gives the step a real FILE* whose output lands in memory.
    std::FILE* log = open_memstream(&text, &size);
    migrate_support_dir(base.string(), support().string(), log);
    // The buffer and size are only final after fclose, so the string is built after it; free
    // releases the buffer the stream allocated.
    std::fclose(log);
    std::string said(text, size);
    std::free(text);
    return said;
  }

  // data is a member so a test can point it at another file system before building paths from it.
  fs::path base, data, elsewhere;
  fs::path library() { return base / "Library/Application Support"; }
  fs::path legacy() { return library() / "app.brevolin.desktop"; }
  fs::path support() { return data / "app.brevolin.desktop"; }
  fs::path old_name() { return data / "app.quenlo.desktop"; }
};

TEST_F(StartupMigration, FreshHomeGetsNothing) {
  EXPECT_EQ(migrate(), "");
  EXPECT_FALSE(fs::exists(support()));
  EXPECT_FALSE(fs::exists(library()));
}

TEST_F(StartupMigration, OldFolderMovesOnceAndOurEmptyLibraryGoes) {
  make_legacy();
  fs::remove(base / "Library/LaunchAgents");
  ::chmod((base / "Library").c_str(), 0700);
  // Library holds only Application Support, which holds only the moved folder, and all are 0700,
  // so the move leaves nothing and Library goes.
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(read(support() / "config.json"), R"({"onboarded":true})");
  EXPECT_EQ(read(support() / "history.json"), "{}");
  // The rename keeps the modes the old folder had: 0700 for the folder and 0600 for its files.
  EXPECT_EQ(mode(support()), 0700u);
  EXPECT_EQ(mode(support() / "config.json"), 0600u);
  EXPECT_FALSE(fs::exists(base / "Library"));
  // A second run finds no old folder and must not touch the moved data.
  EXPECT_EQ(migrate(), "");  // once: nothing left to move
  EXPECT_TRUE(fs::exists(support() / "history.json"));
}

TEST_F(StartupMigration, LibraryThatIsNotEmptyOrNotOursStays) {
  make_legacy();  // Library still holds LaunchAgents
  touch(library() / "other-app.txt");
  // other-app.txt keeps Application Support non-empty, so it and Library stay while the data still
  // moves.
  EXPECT_EQ(migrate(), "");
  EXPECT_TRUE(fs::exists(support() / "config.json"));
  EXPECT_TRUE(fs::exists(library() / "other-app.txt"));

  fs::remove_all(support());
  make_legacy();
  fs::remove(library() / "other-app.txt");
  ::chmod(library().c_str(), 0755);  // made by the user, not by us
  // Now Application Support is empty but 0755, not the 0700 the step made, so it is left along
  // with Library.
  EXPECT_EQ(migrate(), "");
  EXPECT_TRUE(fs::exists(support() / "config.json"));
  EXPECT_TRUE(fs::is_directory(library()));
  EXPECT_TRUE(fs::is_directory(base / "Library"));
}

TEST_F(StartupMigration, BothPresentLeavesBothAndSaysSo) {
  make_legacy();
  fs::create_directories(support());
  touch(support() / "config.json", "{}");
  const std::string said = migrate();
  // When both folders exist, the step writes one line naming the old and new paths and moves
  // neither.
  EXPECT_EQ(said, "Brevolin: left " + legacy().string() + " where it is: " + support().string() +
                      " already exists\n");
  EXPECT_EQ(read(support() / "config.json"), "{}");
  EXPECT_EQ(read(legacy() / "config.json"), R"({"onboarded":true})");
}

TEST_F(StartupMigration, OldFolderOnAnotherFileSystemIsCopiedThenRemoved) {
  struct stat tmp {
  }, shm{};
  // The test needs the data folder on a device other than the temp directory's, so rename fails
  // and a copy is needed; equal device numbers or a missing /dev/shm mean no such device is
  // available.
  if (::stat(base.c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  elsewhere = fs::path("/dev/shm") / ("brevolin-migration-" + std::to_string(::getpid()));
  fs::remove_all(elsewhere);
  data = elsewhere / "data";
  make_legacy();
  fs::create_directories(legacy() / "nested");
  touch(legacy() / "nested/app-loudness.json", "{}");
  ::chmod((legacy() / "config.json").c_str(), 0644);  // the copy is private whatever it was
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(read(support() / "config.json"), R"({"onboarded":true})");
  EXPECT_EQ(read(support() / "nested/app-loudness.json"), "{}");
  EXPECT_EQ(mode(support()), 0700u);
  // The copy makes nested folders 0700 as well, not only the top folder.
  EXPECT_EQ(mode(support() / "nested"), 0700u);
  EXPECT_EQ(mode(support() / "config.json"), 0600u);
  EXPECT_FALSE(fs::exists(legacy()));
  // The copy goes through a .moving folder beside the target, which must be gone once it is
  // renamed into place.
  EXPECT_FALSE(fs::exists(data / "app.brevolin.desktop.moving"));
}

TEST_F(StartupMigration, ALinkAtTheOldPlaceIsNotFollowed) {
  fs::create_directories(library());
  fs::create_directories(base / "target");
  // The old place is a link to a real folder; the step must neither move its target nor remove the
  // link.
  fs::create_directory_symlink(base / "target", legacy());
  EXPECT_EQ(migrate(), "");
  EXPECT_FALSE(fs::exists(support()));
  EXPECT_TRUE(fs::is_symlink(legacy()));
}

TEST_F(StartupMigration, EarlierNameIsRenamedBesideTheSupportFolderOnlyIntoNothing) {
  EXPECT_EQ(migrate(), "");
  // A run with neither name present must not create the support folder.
  EXPECT_FALSE(fs::exists(support()));  // nothing to move, nothing created
  fs::create_directories(old_name());
  touch(old_name() / "config.json");
  migrate();
  EXPECT_TRUE(fs::exists(support() / "config.json"));
  // The support folder now exists, so a new folder under the earlier name must stay where it is.
  fs::create_directory(old_name());
  migrate();
  EXPECT_TRUE(fs::exists(old_name()));  // both present: the old one stays
}

TEST_F(StartupMigration, LaunchAgentsBecomeTheLoginItem) {
  int registered = 0;
  auto count = [&] { ++registered; };
  // With no plist files present, the register callback is not called.
  replace_launch_agents(base.string(), count);
  EXPECT_EQ(registered, 0);
  touch(base / "Library/LaunchAgents/app.quenlo.desktop.plist");
  touch(base / "Library/LaunchAgents/app.brevolin.desktop.plist");
  replace_launch_agents(base.string(), count);
  // Two plist files, one per name, give a single registration, and both files are removed.
  EXPECT_EQ(registered, 1);
  EXPECT_FALSE(fs::exists(base / "Library/LaunchAgents/app.quenlo.desktop.plist"));
  EXPECT_FALSE(fs::exists(base / "Library/LaunchAgents/app.brevolin.desktop.plist"));
}

}  // namespace
}  // namespace brevolin
