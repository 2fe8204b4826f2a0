/*
 * Tests the file helpers. support_dir_for picks the data folder. read_file reads with a size cap,
 * write_file_atomic goes through a sibling ".tmp" name, copy_file_synced makes new files, and
 * make_dirs and make_private_dir create folders. Each helper that can fail returns std::nullopt on
 * success or an error text of the form "<system message> (os error N)".
 */
#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// XDG_DATA_HOME counts only when it is set, non-empty and absolute, and otherwise HOME plus
// /.local/share is used. Trailing slashes are dropped, so "/" gives "/app...". An unset HOME
// yields a rooted path, while an empty HOME yields a relative one.
TEST(SupportDir, FromTheDataHome) {
  struct Case {
    const char* home;
    const char* xdg;
    const char* want;
  };
  for (auto c : std::initializer_list<Case>{
           {"/home/ann", nullptr, "/home/ann/.local/share/app.brevolin.desktop"},
           {"/home/ann/", "", "/home/ann/.local/share/app.brevolin.desktop"},
           {"/home/ann", "relative/data", "/home/ann/.local/share/app.brevolin.desktop"},
           {"/home/ann", "/data/ann/", "/data/ann/app.brevolin.desktop"},
           {"/home/ann", "/", "/app.brevolin.desktop"},
           {nullptr, nullptr, "/.local/share/app.brevolin.desktop"},
           {"", nullptr, ".local/share/app.brevolin.desktop"}}) {
    EXPECT_EQ(support_dir_for(c.home, c.xdg), c.want)
        << (c.home ? c.home : "(unset)") << " " << (c.xdg ? c.xdg : "");
  }
}

// The limit is inclusive: the five-byte file is refused with a limit of 4 and read with a limit of
// 5. Missing paths, folders and devices all come back as std::nullopt rather than as partial text.
TEST(Files, ReadRefusesWhatIsNotASmallRegularFile) {
  TempDir d;
  d.write("a", "hello");
  EXPECT_EQ(read_file(d.file("a")), "hello");
  EXPECT_EQ(read_file(d.file("a"), 4), std::nullopt);
  EXPECT_EQ(read_file(d.file("a"), 5), "hello");
  EXPECT_EQ(read_file(d.file("missing")), std::nullopt);
  EXPECT_EQ(read_file(d.path), std::nullopt);
  EXPECT_EQ(read_file("/dev/zero"), std::nullopt);
}

// 300,000 bytes spans several read buffers. /proc/self/status reports a size of 0, so a reader
// that trusted the reported size would return nothing, and finding "\nPid:" shows it read on to
// the end.
TEST(Files, ReadsPastTheSizeTheFileReports) {
  // Many buffers' worth, and a kernel file that reports a size of 0.
  TempDir d;
  const std::string big(300'000, 'x');
  d.write("big", big);
  EXPECT_EQ(read_file(d.file("big")), big);
  const std::optional<std::string> status = read_file("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("\nPid:"), std::string::npos);
}

// The stale 0644 file at the temporary name is replaced rather than reused, the result is 0600
// whatever modes existed before, and no ".tmp" file remains afterwards.
TEST(Files, AtomicWriteReplacesAndKeepsModesPrivate) {
  TempDir d;
  d.write("f.tmp", "stale");
  chmod(d.file("f.tmp").c_str(), 0644);
  d.write("f", "old");
  ASSERT_EQ(write_file_atomic(d.file("f"), "new"), std::nullopt);
  EXPECT_EQ(d.read("f"), "new");
  EXPECT_FALSE(d.exists("f.tmp"));
  struct stat st {};
  ASSERT_EQ(stat(d.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A symlink sitting at the temporary name must be replaced, not written through, so the file it
// points at keeps its content.
TEST(Files, AtomicWriteNeverFollowsALinkAtTheTemporaryName) {
  TempDir d;
  d.write("victim", "keep");
  ASSERT_EQ(symlink(d.file("victim").c_str(), d.file("f.tmp").c_str()), 0);
  d.write("f", "old");
  ASSERT_EQ(write_file_atomic(d.file("f"), "new"), std::nullopt);
  EXPECT_EQ(d.read("victim"), "keep");
  EXPECT_EQ(d.read("f"), "new");
}

// When the temporary name can't be cleared, the write returns an error text (truthy) and the
// target keeps its old content.
TEST(Files, FailedWriteLeavesTheOldFile) {
  TempDir d;
  d.write("f", "old");
  std::filesystem::create_directory(d.file("f.tmp"));  // cannot be removed by unlink
  EXPECT_TRUE(write_file_atomic(d.file("f"), "new"));
  EXPECT_EQ(d.read("f"), "old");
}

// The copy is always created new with mode 0600, whatever the source's mode.
TEST(Files, CopyMakesANewPrivateFileOrNothing) {
  TempDir d;
  d.write("from", "bytes");
  chmod(d.file("from").c_str(), 0644);
  ASSERT_EQ(copy_file_synced(d.file("from"), d.file("to")), std::nullopt);
  EXPECT_EQ(d.read("to"), "bytes");
  struct stat st {};
  ASSERT_EQ(stat(d.file("to").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A name that is taken stays as it was; a copy that fails leaves nothing behind.
  d.write("taken", "theirs");
  // The error text carries the system message and errno, here EEXIST (17), and the existing file
  // is not overwritten.
  EXPECT_EQ(copy_file_synced(d.file("from"), d.file("taken")), "File exists (os error 17)");
  EXPECT_EQ(d.read("taken"), "theirs");
  ::mkdir(d.file("folder").c_str(), 0700);
  // A folder opens but can't be read as a file, giving EISDIR. The half-made destination must be
  // removed.
  EXPECT_EQ(copy_file_synced(d.file("folder"), d.file("partial")), "Is a directory (os error 21)");
  EXPECT_FALSE(d.exists("partial"));
}

// A second call on an existing path succeeds. Created parents are 0700. A path through a file, or
// ending at one, gives ENOTDIR.
TEST(Files, MakeDirsCreatesPrivateParentsAndReportsFiles) {
  TempDir d;
  ASSERT_EQ(make_dirs(d.path + "/a/b/c"), std::nullopt);
  ASSERT_EQ(make_dirs(d.path + "/a/b/c"), std::nullopt);
  struct stat st {};
  ASSERT_EQ(stat((d.path + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  d.write("file", "x");
  EXPECT_EQ(make_dirs(d.path + "/file/sub"), "Not a directory (os error 20)");
  EXPECT_EQ(make_dirs(d.path + "/file"), "Not a directory (os error 20)");
}

TEST(Files, MakePrivateDirClosesAFolderAnotherProgramOpened) {
  TempDir d;
  const auto mode = [](const std::string& path) {
    struct stat st {};
    // The mask 07777 keeps the setuid, setgid and sticky bits, so any of them left set would fail
    // the comparison. lstat checks the entry itself, and 0 means it doesn't exist.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  ASSERT_EQ(mkdir((d.path + "/open").c_str(), 0755), 0);
  // chmod after mkdir because the umask may have cleared bits from the 0755 passed to mkdir.
  ASSERT_EQ(chmod((d.path + "/open").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((d.path + "/elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(chmod((d.path + "/elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(symlink("elsewhere", (d.path + "/link").c_str()), 0);
  struct Case {
    const char* dir;
    const char* checked;
    unsigned want;
  };
  // An existing open folder is tightened to 0700, and folders it creates are 0700 too. A symlink
  // to a folder is accepted, but the folder it points at keeps 0755.
  for (const Case& c : {Case{"open", "open", 0700u}, Case{"open/new/deeper", "open/new", 0700u},
                        Case{"link", "elsewhere", 0755u}}) {
    EXPECT_EQ(make_private_dir(d.path + "/" + c.dir), std::nullopt) << c.dir;
    EXPECT_EQ(mode(d.path + "/" + c.checked), c.want) << c.dir;
  }
  d.write("file", "x");
  EXPECT_EQ(make_private_dir(d.path + "/file"), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace brevolin
