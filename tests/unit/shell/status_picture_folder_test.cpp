#include "shell/status_picture_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/temp_dir.h"
#include "util/unique_fd.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename());
  return out;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// A process that has ended, whose id no process has for now.
pid_t ended_process() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A run's pictures live in a folder of its own, which goes with the run, and the shared folder
// with it once nothing else is there.
TEST(StatusPictureFolder, ARunsFolderGoesWithIt) {
  TempDir root;
  const fs::path parent = root.file("status-pictures");
  {
    auto folder = StatusPictureFolder::make(parent);
    ASSERT_TRUE(folder);
    EXPECT_EQ(fs::path(folder->path()).parent_path(), parent);
    EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, fs::perms::owner_all);
    touch(fs::path(folder->path()) / "org.kde.StatusNotifierItem-7-2-0.png");
    touch(fs::path(folder->path()) / "org.kde.StatusNotifierItem-7-2-1.png.part");
  }
  EXPECT_FALSE(fs::exists(parent)) << "left: " << names(parent).size();
}

// A start clears what ended runs left, and nothing else: not the folder of a copy still running
// (its lock held), not a picture of an earlier build whose process still runs, not what is not
// ours, not a folder that holds something foreign, and never through a link.
TEST(StatusPictureFolder, AStartClearsOnlyWhatEndedRunsLeft) {
  TempDir root;
  const fs::path parent = root.file("status-pictures");
  const fs::path elsewhere = root.file("elsewhere");
  fs::create_directories(elsewhere);
  touch(elsewhere / "org.kde.StatusNotifierItem-1-1-0.png");
  fs::create_directories(parent);
  // An ended run: its lock there, held by no one.
  fs::create_directories(parent / "run-ended");
  touch(parent / "run-ended/.lock");
  touch(parent / "run-ended/org.kde.StatusNotifierItem-12-2-0.png");
  // A running copy: its lock held.
  fs::create_directories(parent / "run-alive");
  touch(parent / "run-alive/org.kde.StatusNotifierItem-13-2-0.png");
  UniqueFd held(open((parent / "run-alive/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(flock(held.get(), LOCK_EX | LOCK_NB), 0);
  // An ended run whose folder holds something that is not ours.
  fs::create_directories(parent / "run-foreign");
  touch(parent / "run-foreign/.lock");
  touch(parent / "run-foreign/notes.txt");
  // A link posing as a run.
  fs::create_directory_symlink(elsewhere, parent / "run-link");
  touch(elsewhere / ".lock");
  // Pictures of an earlier build, straight in the folder: its process ended, or still runs.
  const std::string ended = "org.kde.StatusNotifierItem-" + std::to_string(ended_process());
  touch(parent / (ended + "-3-0.png"));
  touch(parent / (ended + "-3-1.png.part"));
  const std::string alive = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-3-0.png";
  touch(parent / alive);
  touch(parent / "someone-elses.png");

  auto folder = StatusPictureFolder::make(parent);
  ASSERT_TRUE(folder);
  const std::string own = fs::path(folder->path()).filename();
  EXPECT_EQ(names(parent), (std::set<std::string>{own, "run-alive", "run-foreign", "run-link",
                                                  alive, "someone-elses.png"}));
  EXPECT_EQ(names(parent / "run-alive"),
            (std::set<std::string>{".lock", "org.kde.StatusNotifierItem-13-2-0.png"}));
  EXPECT_EQ(names(parent / "run-foreign"), (std::set<std::string>{"notes.txt"}));
  EXPECT_EQ(names(elsewhere),
            (std::set<std::string>{".lock", "org.kde.StatusNotifierItem-1-1-0.png"}));
  // This run's folder is locked for as long as it lasts: another start leaves it.
  touch(fs::path(folder->path()) / "org.kde.StatusNotifierItem-9-2-0.png");
  auto second = StatusPictureFolder::make(parent);
  ASSERT_TRUE(second);
  EXPECT_TRUE(fs::exists(fs::path(folder->path()) / "org.kde.StatusNotifierItem-9-2-0.png"));
  second.reset();
  EXPECT_TRUE(fs::exists(folder->path())) << "another run's end leaves this one's folder";
  folder.reset();
  EXPECT_TRUE(fs::exists(parent)) << "kept for the copy still running";
}

}  // namespace
}  // namespace brevolin
