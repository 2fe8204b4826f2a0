/*
 * Runs the start-up move. It finds the bundle above the executable and asks the user only when
 * that bundle sits below /Volumes/ or is translocated. It then quits other copies, puts the bundle
 * into /Applications and relaunches from there. Every system effect goes through the MovePlatform
 * passed in, in the order alert, quit, copy, strip quarantine, relaunch. A failure at the copy
 * step shows one alert with its text and the drag advice, and the running copy stays where it is.
 */
#include "update/move_to_applications.h"

#include "platform/move_platform.h"

namespace brevolin {
namespace {

constexpr const char* kAdvice =
    "Drag Brevolin from the disk image into Applications, then open it from there.";

// Trailing slashes are dropped first, so "/Volumes/X/Brevolin.app/" gives "Brevolin.app"; a path
// made only of slashes gives an empty name.
std::string last_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Asks each other copy to quit, then polls up to 50 times at 100 ms (about five seconds). Whatever
// is still running after that is forced to stop, followed by a further 300 ms wait.
void quit_other_copies(const MovePlatform& p) {
  auto copies = p.list_other_copies(p.own_pid);
  if (copies.empty()) return;
  for (int pid : copies) p.terminate(pid);
  for (int round = 0; round < 50; ++round) {
    if (p.list_other_copies(p.own_pid).empty()) return;
    p.sleep(std::chrono::milliseconds(100));
  }
  for (int pid : p.list_other_copies(p.own_pid)) p.force_terminate(pid);
  p.sleep(std::chrono::milliseconds(300));
}

// None when the bundle is in place at `destination`, else the failure text.
std::optional<std::string> copy_into_place(const MovePlatform& p, const std::string& bundle,
                                           const std::string& destination) {
  // An existing destination goes to the trash first. When that fails, one privileged shell command
  // removes it and copies the bundle in its place, and that command's result is the answer.
  if (p.exists(destination)) {
    if (!p.move_to_trash(destination))
      return p.run_with_admin_privileges("/bin/rm -rf " + shell_quote(destination) +
                                         " && /usr/bin/ditto " + shell_quote(bundle) + " " +
                                         shell_quote(destination));
  }
  std::string error;
  // A missing answer is an error whose text is in `error`. A false answer removes whatever was
  // copied and repeats the copy through ditto with administrator privileges.
  auto copied = p.copy_bundle(bundle, destination, error);
  if (!copied) return error;
  if (*copied) return std::nullopt;
  p.remove_all(destination);
  return p.run_with_admin_privileges("/usr/bin/ditto " + shell_quote(bundle) + " " +
                                     shell_quote(destination));
}

}  // namespace

// Walks up one parent at a time: for "/Volumes/B/Brevolin.app/Contents/MacOS/brevolin" it tests
// brevolin, MacOS, Contents, then Brevolin.app, and returns that path.
std::optional<std::string> find_app_bundle(std::string_view path) {
  for (;;) {
    std::string name = last_name(path);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "app")
      return std::string(path);
    std::size_t slash = path.rfind('/');
    // A slash at position 0 means only "/" is left, which is never tested, so a path without a
    // bundle ends here.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    path = path.substr(0, slash);
  }
}

// The first nine characters are exactly the length of "/Volumes/".
bool offers_move(std::string_view bundle) {
  return bundle.substr(0, 9) == "/Volumes/" ||
         bundle.find("/AppTranslocation/") != std::string_view::npos;
}

// For it's the result is 'it'\''s': the quote closes, an escaped quote follows, and a new quote
// opens.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

void move_to_applications(const MovePlatform& p) {
  auto executable = p.executable_path();
  auto bundle = executable ? find_app_bundle(*executable) : std::nullopt;
  if (!bundle || !offers_move(*bundle)) return;
  // Any answer other than 1000 ends the step without moving anything.
  if (p.run_alert(
          "Move Brevolin to Applications?",
          "It's running from the disk image, so it can't update itself or open at login from here. "
          "Brevolin will move itself and open again.",
          {"Move to Applications", "Not Now"}) != 1000)
    return;
  quit_other_copies(p);
  std::string name = last_name(*bundle);
  std::optional<std::string> failure;
  std::string destination;
  // An empty name is reported as a failure instead of copying onto /Applications/ itself.
  if (name.empty()) {
    failure = "not an app bundle";
  } else {
    destination = "/Applications/" + name;
    failure = copy_into_place(p, *bundle, destination);
  }
  if (failure) {
    p.run_alert("Brevolin couldn't move itself", *failure + "\n\n" + kAdvice, {"OK"});
    return;
  }
  // Quarantine is stripped only at the destination; the relaunch is given both the new place and
  // the old bundle.
  p.strip_quarantine(destination);
  p.relaunch_from(destination, *bundle);
}

void move_to_applications() { move_to_applications(system_move_platform()); }

}  // namespace brevolin
