// Handing links, files, the sound settings and the share card's image over to the desktop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/answer.h"
#include "platform/roots.h"

namespace brevolin {

// HOME, or "/" when it is unset or not valid UTF-8.
std::string home_folder();

// The hand-overs answer through `done` once the opener (or the file manager) has said whether
// it opened anything, or its time is up; at once when there is nothing to wait for. `done` may
// run on another thread; nothing is held while they wait.
using HandOverDone = std::function<void(Answer)>;

// How long a hand-over waits for its opener before it counts as opened: 5 s. A test that holds
// its openers on purpose sets it longer, and back.
std::chrono::milliseconds opener_wait();
void set_opener_wait(std::chrono::milliseconds wait);

// Only web and e-mail links, and none that a handler could read as more than one link.
bool link_allowed(std::string_view url);
void open_link(std::string_view url, HandOverDone done);

// Shows an existing file or folder selected in the file manager; without one, opens the folder
// that holds it (never the item itself: opening a file runs whatever handles it).
void reveal(std::string_view path, HandOverDone done);

// Opens the first disk-usage tool installed, else the home folder.
void open_storage(const std::string& home, HandOverDone done);

// Opens the desktop's sound settings: the first sound-settings program installed.
void open_sound_settings(HandOverDone done);

// The file name kept from a page-given name: letters, digits, " ", "-" and "_"; "Brevolin" when
// nothing is left; ".png" appended.
std::string image_file_name(std::string_view name);

// Writes the decoded image into the user's download folder (made when missing) under its kept
// name, answers the path as JSON text and has the file shown (not waited for).
Answer save_image(std::string_view base64_png, std::string_view name, const Roots& roots);

}  // namespace brevolin
