/*
 * Checks how runtime_dir_path picks the runtime folder from the runtime, cache and home places,
 * and that prepare_runtime_dir creates it owner-only or refuses it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/runtime_dir.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

TEST(RuntimeDir, FallbackIsBelowTheUsersOwnCacheNeverTmp) {
  TempDir root;
  std::string run = root.file("run");
  std::filesystem::create_directories(run);
  struct Case {
    RuntimeDirPlaces places;
    std::string want;
  } cases[] = {
      {{run, root.file("cache"), root.file("home")}, run + "/app.brevolin.desktop"},
      {{"", root.file("cache"), root.file("home")},
       root.file("cache/app.brevolin.desktop/runtime")},
      {{root.file("missing"), "", root.file("home")},
       root.file("home/.cache/app.brevolin.desktop/runtime")},
      {{"relative", "relative", root.file("home")},
       root.file("home/.cache/app.brevolin.desktop/runtime")},
  };
  // A usable runtime dir is used as is; with none, the cache gets a runtime subfolder; a missing
  // runtime dir with no cache, or relative places, fall back to home/.cache.
  for (const auto& c : cases) {
    EXPECT_EQ(runtime_dir_path(c.places), c.want);
    std::string error;
    auto made = prepare_runtime_dir(c.places, &error);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(*made, c.want);
    struct stat st {};
    // lstat judges a symlink itself, not its target.
    ASSERT_EQ(lstat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second launch that sees the same places finds the same folder.
    EXPECT_EQ(prepare_runtime_dir(c.places), made);
  }
}

TEST(RuntimeDir, RefusesAFolderItCannotKeepPrivate) {
  TempDir root;
  std::filesystem::create_directories(root.file("cache/app.brevolin.desktop"));
  std::filesystem::create_directories(root.file("elsewhere"));
  // The runtime path becomes a link to another folder, which must be refused rather than followed.
  symlink((root.file("elsewhere")).c_str(),
          (root.file("cache/app.brevolin.desktop/runtime")).c_str());
  std::string error;
  EXPECT_FALSE(prepare_runtime_dir({"", root.file("cache"), root.file("home")}, &error));
  EXPECT_NE(error.find("not a private directory"), std::string::npos);
  EXPECT_FALSE(prepare_runtime_dir({"", "", ""}, &error));
}

}  // namespace
}  // namespace brevolin
