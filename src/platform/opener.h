// Handing things to the desktop: starting a program detached from us, and asking the file
// manager to show an item.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

// Starts argv[0] (looked up in PATH) with the arguments as they are, never through a shell, in
// a session of its own and with only standard input, output and error inherited. Does not wait
// for it; it is reaped when it ends, with no thread of its own. None once started, else the
// system's text.
std::optional<std::string> start_detached(const std::vector<std::string>& argv);

// How a hand-over to an opener (xdg-open and the like) ended.
struct OpenerRun {
  enum class Result { opened, failed, not_started } result = Result::not_started;
  std::string system_text;  // why it could not be started
};
using OpenerDone = std::function<void(OpenerRun)>;

// Starts argv[0] like start_detached, but with nothing of ours on its standard input, output or
// error (what an opener prints is its own), and tells `done` once how it went: exit status 0
// within `wait` is opened, any other end failed; an opener still running at the bound counts as
// opened (some wait for the app they started to close) and is reaped when it ends. Nothing waits
// meanwhile: `done` runs on the hand-over thread, or at once when the opener could not start.
void run_opener(const std::vector<std::string>& argv, std::chrono::milliseconds wait,
                OpenerDone done);

// The full path of an executable regular file of that name in PATH.
std::optional<std::string> find_in_path(std::string_view name);

// "file://" and the path with every byte outside A–Z a–z 0–9 . _ ~ / - percent-encoded.
std::string file_uri(std::string_view absolute_path);

// Asks org.freedesktop.FileManager1 on the session bus to show the item selected in its folder
// and tells `done` (on the hand-over thread, or at once when no file manager is there) whether
// it did: false when no file manager offers that service or the one asked answered with an
// error; one still starting after a bounded time counts as shown.
using FileManagerDone = std::function<void(bool shown)>;
void show_item_in_file_manager(const std::string& absolute_path, FileManagerDone done);
// The same on the bus at `bus_address` (tests run a private bus).
void show_item_in_file_manager_at(const std::string& bus_address, const std::string& absolute_path,
                                  FileManagerDone done);

// Starts the program of a desktop entry the way a launcher does (its own Exec line); false when
// the entry cannot be read or its program did not start.
bool launch_desktop_entry(const std::string& path);

}  // namespace brevolin
