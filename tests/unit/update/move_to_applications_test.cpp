// The move to Applications at start, on fakes of the system calls that record what was asked.
#include <gtest/gtest.h>

#include "update/move_to_applications.h"

namespace brevolin {
namespace {

// Appended to a failure alert's informative text, right after the error.
constexpr const char* kAdvice =
    "\n\nDrag Brevolin from the disk image into Applications, then open it from there.";

// Implements MovePlatform with lambdas that log each call as one line and answer from the fields,
// so a test can compare the whole sequence of system calls.
struct FakeSystem {
  std::string exe = "/Volumes/Brevolin/Brevolin.app/Contents/MacOS/brevolin";
  // 1000, the default, takes the move path as MovesCopiesAndRelaunches shows; 1001 declines.
  int response = 1000;               // of the offer
  std::vector<int> quitting_copies;  // each list shows one fewer after a terminate round…
  // The full quitting_copies list is returned while listings, counted from 0, is at most this
  // value, and an empty list after that; with 0 the first listing shows the copies and the second
  // shows none.
  int rounds_until_gone = 0;         // …after this many listings; -1: never
  bool destination_exists = false, trash_ok = true;
  // Both false and nullopt make copy_bundle fill in the error text.
  std::optional<bool> copy_ok = true;
  std::optional<std::string> admin_result;
  std::vector<std::string> log;

  MovePlatform platform() {
    MovePlatform p;
    p.own_pid = 10;
    p.executable_path = [this] { return std::optional<std::string>(exe); };
    p.run_alert = [this](const std::string& m, const std::string& i,
                         const std::vector<std::string>& b) {
      std::string buttons;
      for (const auto& x : b) buttons += "[" + x + "]";
      log.push_back("alert " + m + " | " + i + " | " + buttons);
      // The failure alert is always answered with 1000, whatever response holds.
      return m == "Brevolin couldn't move itself" ? 1000 : response;
    };
    p.list_other_copies = [this](int own) {
      EXPECT_EQ(own, 10);
      log.push_back("list");
      // Also checks that the pid passed in is own_pid.
      if (rounds_until_gone >= 0 && listings++ > rounds_until_gone) return std::vector<int>{};
      return quitting_copies;
    };
    p.terminate = [this](int pid) { log.push_back("terminate " + std::to_string(pid)); };
    p.force_terminate = [this](int pid) { log.push_back("force " + std::to_string(pid)); };
    p.sleep = [this](std::chrono::milliseconds d) {
      log.push_back("sleep " + std::to_string(d.count()));
    };
    // Gives the same answer for any path.
    p.exists = [this](const std::string&) { return destination_exists; };
    p.move_to_trash = [this](const std::string& path) {
      log.push_back("trash " + path);
      return trash_ok;
    };
    p.run_with_admin_privileges = [this](const std::string& cmd) {
      log.push_back("admin " + cmd);
      return admin_result;
    };
    p.copy_bundle = [this](const std::string& from, const std::string& to, std::string& error) {
      log.push_back("copy " + from + " " + to);
      if (!copy_ok) error = "No such file or directory (os error 2)";
      return copy_ok;
    };
    p.remove_all = [this](const std::string& path) { log.push_back("remove " + path); };
    p.strip_quarantine = [this](const std::string& path) { log.push_back("unquarantine " + path); };
    p.relaunch_from = [this](const std::string& to, const std::string& from) {
      log.push_back("relaunch " + to + " " + from);
    };
    return p;
  }
  std::vector<std::string> run() {
    move_to_applications(platform());
    return log;
  }
  // Read and increased only by list_other_copies.
  int listings = 0;
};

// The exact line the offer logs: message, informative text and both buttons.
const std::string kOffer =
    "alert Move Brevolin to Applications? | It's running from the disk image, so it can't update "
    "itself or open at "
    "login from here. Brevolin will move itself and open again. | [Move to Applications][Not Now]";

TEST(MoveToApplications, OffersOnlyOnADiskImageOrTranslocated) {
  // Lowercase /volumes, /VolumesX, a path with no .app bundle and a home path all expect no offer.
  const std::pair<const char*, bool> cases[] = {
      {"/Volumes/Brevolin/Brevolin.app/Contents/MacOS/brevolin", true},
      {"/private/var/folders/x/AppTranslocation/ABC/d/Brevolin.app/Contents/MacOS/brevolin", true},
      {"/Applications/Brevolin.app/Contents/MacOS/brevolin", false},
      {"/volumes/Brevolin/Brevolin.app/Contents/MacOS/brevolin", false},
      {"/VolumesX/Brevolin.app/brevolin", false},
      {"/Volumes/Brevolin/brevolin", false},  // no bundle: a development build
      {"/home/u/.local/bin/brevolin", false},
  };
  // Response 1001 declines, so an offered case logs only kOffer, and any other case logs nothing
  // at all.
  for (auto [exe, offered] : cases) {
    FakeSystem s;
    s.exe = exe;
    s.response = 1001;
    EXPECT_EQ(s.run(), offered ? std::vector<std::string>{kOffer} : std::vector<std::string>{})
        << exe;
  }
}

// Copy 42 is gone after one terminate round; because the destination exists, the old bundle is
// trashed before the copy, then quarantine is stripped and the app relaunches from the new place.
TEST(MoveToApplications, MovesCopiesAndRelaunches) {
  FakeSystem s;
  s.quitting_copies = {42};
  s.rounds_until_gone = 0;
  s.destination_exists = true;
  EXPECT_EQ(s.run(), (std::vector<std::string>{
                         kOffer, "list", "terminate 42", "list", "trash /Applications/Brevolin.app",
                         "copy /Volumes/Brevolin/Brevolin.app /Applications/Brevolin.app",
                         "unquarantine /Applications/Brevolin.app",
                         "relaunch /Applications/Brevolin.app /Volumes/Brevolin/Brevolin.app"}));
}

// The copies never go: the test expects exactly 50 "sleep 100" and 52 listings, then a force for
// each pid in list order followed by one "sleep 300".
TEST(MoveToApplications, ForceQuitsCopiesThatStayAfterFiftyRounds) {
  FakeSystem s;
  s.quitting_copies = {42, 43};
  s.rounds_until_gone = -1;
  auto log = s.run();
  EXPECT_EQ(std::count(log.begin(), log.end(), "sleep 100"), 50);
  EXPECT_EQ(std::count(log.begin(), log.end(), "list"), 52);
  auto force = std::find(log.begin(), log.end(), "force 42");
  ASSERT_NE(force, log.end());
  EXPECT_EQ(*(force + 1), "force 43");
  EXPECT_EQ(*(force + 2), "sleep 300");
}

TEST(MoveToApplications, FailuresShowTheAlertAndStay) {
  FakeSystem cancelled;
  // The apostrophe in the volume name exercises quoting in the admin command.
  cancelled.exe = "/Volumes/It's/Brevolin.app/Contents/MacOS/brevolin";
  cancelled.destination_exists = true;
  cancelled.trash_ok = false;
  cancelled.admin_result = "The password prompt was cancelled.";
  auto log = cancelled.run();
  // Trashing fails, so removal and copy run as one admin shell command with each path quoted; the
  // ' in the path becomes '\''.
  EXPECT_EQ(log[log.size() - 2],
            "admin /bin/rm -rf '/Applications/Brevolin.app' && /usr/bin/ditto "
            "'/Volumes/It'\\''s/Brevolin.app' "
            "'/Applications/Brevolin.app'");
  // The admin result text becomes the failure text followed by kAdvice, with a single OK button.
  EXPECT_EQ(
      log.back(),
      std::string("alert Brevolin couldn't move itself | The password prompt was cancelled.") +
          kAdvice + " | [OK]");

  // With no destination present and the plain copy failing, the test expects the partial copy
  // removed and then an admin ditto with no rm.
  FakeSystem failed_copy;
  failed_copy.copy_ok = false;
  failed_copy.admin_result = "Applications isn't writable from this account.";
  log = failed_copy.run();
  EXPECT_EQ(log[log.size() - 4], "copy /Volumes/Brevolin/Brevolin.app /Applications/Brevolin.app");
  EXPECT_EQ(log[log.size() - 3], "remove /Applications/Brevolin.app");
  EXPECT_EQ(log[log.size() - 2],
            "admin /usr/bin/ditto '/Volumes/Brevolin/Brevolin.app' '/Applications/Brevolin.app'");
  EXPECT_NE(log.back().find("Applications isn't writable from this account."), std::string::npos);

  // admin_result stays nullopt here, and the alert must carry the copy's error text followed by
  // kAdvice.
  FakeSystem unstartable;
  unstartable.copy_ok = std::nullopt;
  EXPECT_NE(unstartable.run().back().find("No such file or directory (os error 2)" +
                                          std::string(kAdvice)),
            std::string::npos);
}

TEST(MoveToApplications, Helpers) {
  // The result keeps the path up to and including the component that ends in .app.
  EXPECT_EQ(find_app_bundle("/Volumes/B/Brevolin.app/Contents/MacOS/brevolin"),
            "/Volumes/B/Brevolin.app");
  // A component named only ".app", or one ending in ".apps", is not treated as a bundle.
  EXPECT_EQ(find_app_bundle("/x/.app/brevolin"), std::nullopt);
  EXPECT_EQ(find_app_bundle("/x/a.apps/brevolin"), std::nullopt);
  // Wraps the text in single quotes and writes each inner ' as '\''.
  EXPECT_EQ(shell_quote("a'b"), "'a'\\''b'");
  // Nothing on this machine runs from a disk image: the real step returns at once.
  move_to_applications();
}

}  // namespace
}  // namespace brevolin
