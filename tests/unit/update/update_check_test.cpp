// Update checks and installs against the test's own release server on 127.0.0.1, signed with a
// key the test makes. Every refusal must leave the installed files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/child_process.h"
#include "platform/release_platform.h"
#include "program/app.h"
#include "program/app_state.h"
#include "store/config_file.h"
#include "support/fake_shell.h"
#include "support/release_server.h"
#include "support/temp_dir.h"
#include "support/update_signing.h"
#include "update/update_check.h"
#include "update/updater.h"
#include "util/files.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;

// Expected whenever the list or the download can't be fetched at all: a 404 and a port with no
// listener both give this text.
constexpr const char* kReachText =
    "Couldn't reach example.test. Check your connection and try again.";
// Shared by every signature refusal below, from a wrong key to a truncated download, so those
// cases can't be told apart by their text alone.
constexpr const char* kSignatureText =
    "The download didn't carry Brevolin's signature, so it wasn't installed.";
constexpr const char* kUnreadableListText =
    "Brevolin couldn't read the list of versions from example.test. Try again later.";
// The oversized case sends 2 MiB of spaces followed by "{}", which is valid JSON, so only its size
// can be the reason it is refused.
constexpr const char* kOversizedListText =
    "The list of versions from example.test is larger than Brevolin accepts, so it wasn't read.";

// An unreadable path yields an empty string rather than an error, so a comparison against it fails
// instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything below a folder, path → content (links as "-> target"), to see that nothing moved.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Keys are relative to the root, so snapshots taken before and after an install compare even
    // though the folder lives in a temporary location.
    auto rel = fs::relative(it->path(), root).string();
    // The symlink test comes first because is_regular_file follows links: a link to a file would
    // otherwise be recorded as the target's content.
    if (it->is_symlink())
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      out[rel] = read_file(it->path());
    else
      out[rel] = "/";
  }
  return out;
}

// Each test gets its own home, a prefix holding an old program and an unrelated file, a local
// release server and a freshly made signing key. SetUp records the prefix so expect_untouched can
// compare it later.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME and XDG_DATA_HOME point into the temporary home, so support_dir(), used below for the
    // config and history.json, resolves inside it.
    setenv("HOME", home.path.c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path + "/.local/share").c_str(), 1);
    // UPDATE_STATUS is process-wide and outlives a test. It is reset in both SetUp and TearDown so
    // a version or error found by one test never shows in another.
    UPDATE_STATUS.value.reset();
    settings.host = "example.test";
    settings.endpoint = server.url("/updates/latest.json");
    settings.public_key = key.public_line();
    // Lets the plain-http local server be used. UpdatesNeedAKeyAndHttps turns this off to see the
    // https refusal.
    settings.allow_loopback_http = true;
    prefix = root.path + "/prefix";
    fs::create_directories(prefix + "/bin");
    std::ofstream(prefix + "/bin/brevolin") << "old program";
    // No published tree holds other-tool, so it surviving an install shows that only the entries
    // the release carries are replaced.
    std::ofstream(prefix + "/bin/other-tool") << "not ours";
    before = snapshot(prefix);
  }
  void TearDown() override { UPDATE_STATUS.value.reset(); }

  // Serves `version` with this tarball, signed as given (by default: right key, right version).
  void publish(const std::string& version, const std::string& tarball,
               std::optional<std::string> signature = {}) {
    // publish signs both the bytes and the version by default. A caller passes its own signature
    // to make a refusal, and the published archive is still what gets served.
    server.put("/artifact.tar.gz", tarball);
    server.put(
        "/updates/latest.json",
        testing::release_manifest(version, release_platform_key(), server.url("/artifact.tar.gz"),
                                  signature.value_or(key.manifest_signature(tarball, version))));
  }
  // The leading "./" entry has type '5' (a directory). The program is added executable, because a
  // 0644 program is refused below.
  std::string new_tree(const std::string& program = "new program") {
    testing::TarBuilder tar;
    tar.add("./", '5');
    tar.file("bin/brevolin", program, 0755);
    tar.file("share/brevolin/notes.txt", "hello");
    return tar.gzip();
  }
  // The final true marks the copy as installed. ACopyThatIsNotInstalledDoesNotReplaceItself passes
  // false and gets a refusal.
  std::optional<std::string> install() { return install_update(app, settings, prefix, true); }
  int notifications() const {
    int n = 0;
    // rfind(prefix, 0) == 0 is a prefix test that only looks at position 0.
    for (const auto& c : shell.calls) n += c.rfind("notify ", 0) == 0;
    return n;
  }
  std::string last_event() const {
    // Searches from the most recent call and drops the 14-character "emit * update " prefix,
    // leaving the status JSON the page was sent. It returns "" if none was sent.
    for (auto it = shell.calls.rbegin(); it != shell.calls.rend(); ++it)
      if (it->rfind("emit * update ", 0) == 0) return it->substr(14);
    return "";
  }
  // No temporary folder of ours is left in the prefix and nothing else changed.
  void expect_untouched() {
    EXPECT_EQ(snapshot(prefix), before);
    EXPECT_FALSE(shell.restart_requested());
  }

  // app is declared after shell and state, so both are constructed before it.
  testing::TempDir home, root;
  testing::ReleaseServer server;
  testing::SigningKey key = testing::SigningKey::generate();
  FakeShell shell;
  AppState state;
  App app{shell, state};
  UpdateSettings settings;
  std::string prefix;
  std::map<std::string, std::string> before;
};

// SetUp cleared the status and no check has run, so only the current version is filled in.
TEST_F(UpdateTest, StateBeforeAnyCheckIsTheDefault) {
  EXPECT_EQ(serialize_update_status(snapshot_update_status()),
            R"({"current":"1.1.0","available":null,"notes":null,"checkedAt":null,"error":null})");
}

TEST_F(UpdateTest, UpToDateThenNewVersionsAnnouncedOnceEach) {
  publish("1.1.0", new_tree());
  // A release equal to the running version is not offered, but checkedAt is still set, and the
  // request identifies itself with the running version.
  UpdateStatus s = check_for_update(app, settings);
  EXPECT_FALSE(s.available);
  EXPECT_TRUE(s.checkedAt);
  EXPECT_EQ(notifications(), 0);
  EXPECT_EQ(server.user_agent(), "Brevolin/1.1.0");

  publish("1.2.0", new_tree());
  s = check_for_update(app, settings);
  EXPECT_EQ(s.available, "1.2.0");
  // publish passes no notes, so this text comes from release_manifest's own default.
  EXPECT_EQ(s.notes, "Faster.");
  // The event sent to the page carries the same JSON that serialize_update_status produces for the
  // returned status.
  EXPECT_EQ(last_event(), serialize_update_status(s));
  ASSERT_EQ(notifications(), 1);
  EXPECT_NE(
      std::find(shell.calls.begin(), shell.calls.end(),
                "notify Brevolin 1.2.0 is ready / Open Brevolin to install it. See what's new at "
                "example.test/changelog."),
      shell.calls.end());
  // Seeing 1.2.0 again does not notify again, while the newer 1.2.1 does, so each version is
  // announced once.
  check_for_update(app, settings);
  EXPECT_EQ(notifications(), 1);
  publish("1.2.1", new_tree());
  check_for_update(app, settings);
  EXPECT_EQ(notifications(), 2);

  Config off = load_config(support_dir());
  off.notifications = false;
  // save_config returns an error text on failure, so ASSERT_FALSE means the save succeeded. With
  // notifications off, the version is still reported but no notify call is made.
  ASSERT_FALSE(save_config(support_dir(), off));
  publish("1.3.0", new_tree());
  EXPECT_EQ(check_for_update(app, settings).available, "1.3.0");
  EXPECT_EQ(notifications(), 2);
}

// Notes made only of whitespace come back as no notes, not as blank text.
TEST_F(UpdateTest, BlankNotesAreNull) {
  server.put("/updates/latest.json", testing::release_manifest("1.2.0", release_platform_key(),
                                                               server.url("/a"), "x", "  \\n\\t "));
  EXPECT_FALSE(check_for_update(app, settings).notes);
}

TEST_F(UpdateTest, FailedChecksKeepWhatWasFound) {
  publish("1.2.0", new_tree());
  UpdateStatus found = check_for_update(app, settings);
  // After a good check, each bad list below sets error while available and checkedAt keep what the
  // last good check found. 2 << 20 is 2 MiB.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(2 << 20, ' ') + "{}", kOversizedListText},
      {"not json", kUnreadableListText},
      {R"({"version":"1.2.0","platforms":{"plan9-mips":{"url":"u","signature":"s"}}})",
       "The release has no download for " + release_platform_key() + "."},
      {testing::release_manifest("one.two", release_platform_key(), "u", "s"),
       "The release's version \"one.two\" is not readable."},
  };
  for (const auto& [manifest, text] : cases) {
    server.put("/updates/latest.json", manifest);
    UpdateStatus s = check_for_update(app, settings);
    EXPECT_EQ(s.error, text);
    EXPECT_EQ(s.available, "1.2.0");
    EXPECT_EQ(s.checkedAt, found.checkedAt);
  }
  server.remove("/updates/latest.json");
  EXPECT_EQ(check_for_update(app, settings).error, kReachText);  // 404
  // Port 1 on loopback has no listener here, so the connection itself fails.
  settings.endpoint = "http://127.0.0.1:1/updates/latest.json";
  EXPECT_EQ(check_for_update(app, settings).error, kReachText);  // nobody listens
}

// Each case breaks one step of an install. The refusal must be returned, stored in the status and
// leave the prefix unchanged, and both paths are removed so the next case starts from nothing.
TEST_F(UpdateTest, RefusalsThatAreNotConnectionFailuresSayWhatHappened) {
  const std::string list = "/updates/latest.json";
  const std::string artifact = "/artifact.tar.gz";
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string text;
  } cases[] = {
      {"a list over 1 MiB", [&] { server.put(list, std::string(2 << 20, ' ') + "{}"); },
       kOversizedListText},
      {"a list that is not JSON", [&] { server.put(list, "not json"); }, kUnreadableListText},
      {"a list without a version", [&] { server.put(list, R"({"platforms":{}})"); },
       kUnreadableListText},
      // Redirects may lead to https only, wherever they start.
      {"a list redirected to http", [&] { server.redirect(list, server.url("/moved.json")); },
       "The update site sent Brevolin to an address without https, so it stopped."},
      {"an update redirected to http", [&] { server.redirect(artifact, server.url("/moved")); },
       "The update site sent Brevolin to an address without https, so it stopped."},
      {"an update over 512 MiB", [&] { server.announce(artifact, (512u << 20) + 1); },
       "The update is larger than Brevolin accepts, so it wasn't installed."},
  };
  for (const auto& c : cases) {
    // Republished each time because the previous case removed both paths and serve() overwrites
    // one of them.
    publish("1.2.0", new_tree());
    c.serve();
    EXPECT_EQ(install(), c.text) << c.name;
    EXPECT_EQ(snapshot_update_status().error, c.text) << c.name;
    expect_untouched();
    server.remove(list);
    server.remove(artifact);
  }
}

TEST_F(UpdateTest, UpdatesNeedAKeyAndHttps) {
  publish("1.2.0", new_tree());
  // An empty key is refused before anything is verified. With the key back but loopback http
  // disallowed, the http endpoint is refused and quoted in the error.
  settings.public_key.clear();
  EXPECT_EQ(check_for_update(app, settings).error,
            "This build of Brevolin has no key to check updates with, so updates are off.");
  settings.public_key = key.public_line();
  settings.allow_loopback_http = false;
  EXPECT_EQ(check_for_update(app, settings).error,
            "Only https addresses are fetched: " + settings.endpoint);
}

// The page disables "Check for updates" and says why when the build itself cannot update.
TEST_F(UpdateTest, ABuildWithoutAnAddressOrKeySaysUpdatesAreOffBeforeAnyCheck) {
  // Full settings give std::nullopt. Each copy below breaks one field, and each gets its own
  // message without a check being run.
  EXPECT_EQ(updates_unavailable(settings), std::nullopt);
  UpdateSettings no_key = settings, no_address = settings, bad_key = settings;
  no_key.public_key.clear();
  no_address.endpoint.clear();
  bad_key.public_key = "not a key";
  EXPECT_EQ(updates_unavailable(no_key),
            "This build of Brevolin has no key to check updates with, so updates are off.");
  EXPECT_EQ(updates_unavailable(no_address), "This build of Brevolin has no update address.");
  EXPECT_EQ(updates_unavailable(bad_key), "This build's update key is not a minisign public key.");
}

TEST_F(UpdateTest, InstallReplacesTheTreeAndAsksForARestart) {
  publish("1.2.0", new_tree());
  // A successful install returns std::nullopt, replaces the program with its exec bit set, adds
  // new files, keeps the unrelated tool, asks for a restart and writes history.json in the support
  // folder.
  EXPECT_EQ(install(), std::nullopt);
  EXPECT_EQ(read_file(prefix + "/bin/brevolin"), "new program");
  EXPECT_EQ(fs::status(prefix + "/bin/brevolin").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(read_file(prefix + "/share/brevolin/notes.txt"), "hello");
  EXPECT_EQ(read_file(prefix + "/bin/other-tool"), "not ours");
  EXPECT_TRUE(shell.restart_requested());
  EXPECT_TRUE(fs::exists(support_dir() + "/history.json"));
  // No dot-named entry remains in the prefix, so the ".brevolin-update-*" working folder is
  // removed after a success.
  for (const auto& e : fs::directory_iterator(prefix))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// 1.2.0 is found first, then an unreadable list records kUnreadableListText. When 1.1.0 is then
// served, the install clears available, but the error from the earlier check is kept.
TEST_F(UpdateTest, InstallWithNothingNewerSaysSoAndKeepsTheError) {
  publish("1.2.0", new_tree());
  check_for_update(app, settings);
  server.put("/updates/latest.json", "broken");
  check_for_update(app, settings);
  publish("1.1.0", new_tree());
  EXPECT_EQ(install(), "Brevolin is already up to date.");
  UpdateStatus s = snapshot_update_status();
  EXPECT_FALSE(s.available);
  EXPECT_EQ(s.error, kUnreadableListText);
  expect_untouched();
}

TEST_F(UpdateTest, RefusedInstallsLeaveThePrefixAlone) {
  auto other = testing::SigningKey::generate();
  const std::string good = new_tree();
  // The download unpacks in <prefix>/.brevolin-update-*/tree: these reach the test's own folder.
  const std::string outside = root.path + "/outside";
  fs::create_directories(outside);
  // up: a single file whose path climbs three levels.
  testing::TarBuilder up;
  up.file("../../../escaped", "x");
  // link_out: an absolute symlink to outside, then a file written through it.
  testing::TarBuilder link_out;
  link_out.symlink("bin/out", outside);
  link_out.file("bin/out/evil", "x");
  testing::TarBuilder device;
  // Type '3' is a tar character-device entry.
  device.add("bin/null", '3');
  testing::TarBuilder hard_link;
  // Type '1' is a tar hard link, here pointing outside the folder.
  hard_link.add("bin/passwd", '1', "", outside + "/x");
  testing::TarBuilder long_name_only;
  // A long-name header with no entry after it, so the archive ends early.
  long_name_only.long_name("bin/brevolin");
  testing::TarBuilder no_program;
  no_program.file("share/brevolin/notes.txt", "hello");
  // The program exists only as a link to another file, which counts as no program.
  testing::TarBuilder program_link;
  program_link.file("bin/brevolin-1.2", "new program", 0755);
  program_link.symlink("bin/brevolin", "brevolin-1.2");
  testing::TarBuilder program_not_executable;
  program_not_executable.file("bin/brevolin", "new program", 0644);
  const std::string no_program_text =
      "The update's archive doesn't hold the Brevolin program, so it wasn't installed.";
  struct Case {
    const char* name;
    std::string tarball;
    std::optional<std::string> signature;
    std::string text;
  } cases[] = {
      {"bad signature", good, key.manifest_signature(good + "x", "1.2.0"), kSignatureText},
      {"wrong key id", good, other.manifest_signature(good, "1.2.0"), kSignatureText},
      {"signed for another version", good, key.manifest_signature(good, "1.1.5"), kSignatureText},
      {"no signed version", good, base64_encode(key.sign(good, "timestamp:1")),
       "The update's signature does not name the version it was made for."},
      {"signature not Base64", good, "%%%", kSignatureText},
      {"truncated artifact", good.substr(0, good.size() / 2), key.manifest_signature(good, "1.2.0"),
       kSignatureText},
      // The signature is checked before anything is unpacked.
      {"unsigned archive that escapes", up.gzip(), key.manifest_signature(good, "1.2.0"),
       kSignatureText},
      {"../ in a path", up.gzip(), std::nullopt,
       "The update's archive holds a path outside its folder: ../../../escaped."},
      {"absolute link", link_out.gzip(), std::nullopt,
       "The update's archive holds a link that leaves its folder: bin/out -> " + outside + "."},
      {"device", device.gzip(), std::nullopt,
       "The update's archive holds an entry of a kind it may not: bin/null."},
      {"hard link", hard_link.gzip(), std::nullopt,
       "The update's archive holds an entry of a kind it may not: bin/passwd."},
      {"a long name and no entry", long_name_only.gzip(), std::nullopt,
       "The update's archive ends early."},
      {"no program", no_program.gzip(), std::nullopt, no_program_text},
      {"the program as a link", program_link.gzip(), std::nullopt, no_program_text},
      {"a program that cannot run", program_not_executable.gzip(), std::nullopt, no_program_text},
  };
  for (const auto& c : cases) {
    // A truncated download is served as it is, signed for the whole.
    publish("1.2.0", c.tarball, c.signature);
    EXPECT_EQ(install(), c.text) << c.name;
    EXPECT_EQ(snapshot_update_status().error, c.text) << c.name;
    expect_untouched();
  }
  // A download the server refuses: the page may still offer the version it found.
  publish("1.2.0", good);
  check_for_update(app, settings);
  server.remove("/artifact.tar.gz");
  // Only the download is missing, so the install gets the reach text while the version found by
  // the check stays offered.
  EXPECT_EQ(install(), kReachText);
  EXPECT_EQ(snapshot_update_status().available, "1.2.0");
  expect_untouched();
  EXPECT_FALSE(fs::exists(root.path + "/escaped"));
  EXPECT_FALSE(fs::exists(prefix + "/escaped"));
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(UpdateTest, AFailedSwapPutsEveryFileBack) {
  // A folder where the release has a file stops the swap part-way (after the files that come
  // before it in whatever order the folder lists them): new folders go, old files come back.
  std::ofstream(prefix + "/bin/helper") << "old helper";
  // A folder where the release has a file makes that file's replacement fail with "Is a
  // directory".
  fs::create_directories(prefix + "/share/brevolin/notes.txt");
  // Retaken because helper and the folder were added after SetUp recorded the prefix.
  before = snapshot(prefix);
  testing::TarBuilder tar;
  tar.file("bin/brevolin", "new program", 0755);
  tar.file("bin/helper", "new helper", 0755);
  // lib/ is new to the prefix, so putting things back must also remove this folder.
  tar.file("lib/brevolin/brevolin-desktop.so", "module");
  for (int i = 0; i < 16; ++i) tar.file("share/brevolin/page" + std::to_string(i), "page");
  tar.file("share/brevolin/notes.txt", "hello");
  publish("1.2.0", tar.gzip());
  // The error names the full path that failed and the system message.
  EXPECT_EQ(install(), "Couldn't replace " + prefix + "/share/brevolin/notes.txt: Is a directory");
  expect_untouched();
}

TEST_F(UpdateTest, ACopyThatIsNotInstalledDoesNotReplaceItself) {
  publish("1.2.0", new_tree());
  EXPECT_EQ(install_update(app, settings, prefix, false),
            "Updates work in the installed app, not a development build.");
  expect_untouched();
}

// The install runs in a child process so the lowered user, or the read-only prefix, applies only
// to it.
TEST_F(UpdateTest, APrefixWithoutWritePermissionCannotBeReplaced) {
  publish("1.2.0", new_tree());
  const std::string text =
      "Brevolin couldn't replace itself: your account can't write to " + prefix +
      ". Install it again in a folder of your own (scripts/install.sh puts it in ~/.local), or "
      "download the new version from example.test.";
  // Root writes anywhere: the install then runs as an unprivileged user.
  testing::SpawnOptions as_user;
  const std::string output = root.path + "/child.out";
  as_user.output = output;
  // As root, the child runs as uid and gid 65534. Otherwise the prefix is made 0555.
  if (geteuid() == 0)
    as_user.user = {65534, 65534};
  else
    chmod(prefix.c_str(), 0555);
  const pid_t pid = testing::spawn_process({BREVOLIN_UPDATE_INSTALL_CHILD, settings.host,
                                            settings.endpoint, settings.public_key, prefix},
                                           as_user);
  ASSERT_GT(pid, 0);
  const auto status = testing::wait_bounded(pid);
  // Write access is restored before any ASSERT can end the test early, so the snapshot and the
  // temporary folder's cleanup can still work.
  chmod(prefix.c_str(), 0755);
  ASSERT_TRUE(status) << "the install did not end within 30 s";
  // The child must exit with status 1 and write the refusal text to its output file.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(read_file(output), text);
  expect_untouched();
}

}  // namespace
}  // namespace brevolin
