#include "platform/download_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

TEST(UserDirs, ReadsTheDownloadFolderAsTheShellWould) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n",
       "/home/u/T\xc3\xa9l\xc3\xa9\x63hargements"},
      {"  XDG_DOWNLOAD_DIR=\"${HOME}/dl/\"  # trailing slash and comment", "/home/u/dl"},
      {"XDG_DOWNLOAD_DIR=/mnt/data/Downloads", "/mnt/data/Downloads"},
      {"export XDG_DOWNLOAD_DIR='/srv/$HOME'", "/srv/$HOME"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"/'My Files'/\"Down\\\"loads\"", "/home/u/My Files/Down\"loads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/u"},  // the way to turn a folder off: the home
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"", "/home/u/b"},
      // Nothing usable: missing, empty, relative, unknowable, another key.
      {"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEDIR/Downloads\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$(id -un)\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/x", std::nullopt},
      {"MY_XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIRS=\"/b\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"$OTHER\"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_user_dirs_download(c.text, "/home/u"), c.want) << c.text;
}

TEST(DownloadFolder, TheXdgFolderElseDownloadsInTheHome) {
  TempDir home;
  Roots roots;
  roots.home = home.path;
  EXPECT_EQ(download_folder(roots), home.path + "/Downloads");
  home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(download_folder(roots), home.path + "/Fetched");
  // $XDG_CONFIG_HOME in place of ~/.config.
  home.write("conf/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere\"\n");
  roots.config = home.path + "/conf";
  EXPECT_EQ(download_folder(roots), home.path + "/Elsewhere");
}

TEST(DownloadFolder, MakesAMissingFolderAndRefusesWhatIsNoFolderOfOurs) {
  TempDir home;
  Roots roots;
  roots.home = home.path;
  home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/a/b/Downloads\"\n");
  DownloadFolder f = ready_download_folder(roots);
  EXPECT_EQ(f.problem, DownloadFolder::Problem::none);
  EXPECT_EQ(f.path, home.path + "/a/b/Downloads");
  struct stat st {};
  ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u);  // 0755 less the umask
  EXPECT_EQ(ready_download_folder(roots).problem, DownloadFolder::Problem::none);  // it is there

  // A link to a folder of the user's own (downloads kept on another disk) is the folder.
  std::filesystem::remove(home.file(".config/user-dirs.dirs"));
  std::filesystem::create_directory(home.file("disk"));
  std::filesystem::create_directory_symlink(home.file("disk"), home.file("Downloads"));
  EXPECT_EQ(ready_download_folder(roots).problem, DownloadFolder::Problem::none);

  struct Case {
    const char* what;
    std::function<void()> make;
    DownloadFolder::Problem want;
  };
  const Case cases[] = {
      {"a file", [&] { home.write("Downloads", "x"); }, DownloadFolder::Problem::not_a_folder},
      {"a link to nothing",
       [&] { std::filesystem::create_symlink(home.file("gone"), home.file("Downloads")); },
       DownloadFolder::Problem::not_a_folder},
      {"a link to a file",
       [&] {
         home.write("f", "x");
         std::filesystem::create_symlink(home.file("f"), home.file("Downloads"));
       },
       DownloadFolder::Problem::not_a_folder},
      {"a file on the way",
       [&] {
         home.write("plain", "x");
         home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/plain/Downloads\"\n");
       },
       DownloadFolder::Problem::not_a_folder},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(home.file("Downloads"));
    std::filesystem::remove(home.file(".config/user-dirs.dirs"));
    c.make();
    EXPECT_EQ(ready_download_folder(roots).problem, c.want) << c.what;
  }
}

TEST(DownloadFolder, RefusesALinkIntoAnotherUsersFolder) {
  TempDir home;
  Roots roots;
  roots.home = home.path;
  // As root every folder is ours but one handed to another account.
  std::string theirs = "/";
  if (::geteuid() == 0) {
    theirs = home.file("theirs");
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_directory_symlink(theirs, home.file("Downloads"));
  EXPECT_EQ(ready_download_folder(roots).problem, DownloadFolder::Problem::not_ours);
}

}  // namespace
}  // namespace brevolin
