// Handing links, files and the share card's image over to the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/answer.h"
#include "platform/roots.h"

namespace brevolin {

// HOME, or "/" when it is unset or not valid UTF-8.
std::string home_folder();

// Only web and e-mail links, and none that a handler could read as more than one link.
bool link_allowed(std::string_view url);
Answer open_link(std::string_view url);

// Shows an existing file or folder selected in the file manager; without one, opens the folder
// that holds it (never the item itself: opening a file runs whatever handles it).
Answer reveal(std::string_view path);

// Opens the first disk-usage tool installed, else the home folder.
Answer open_storage(const std::string& home);

// The file name kept from a page-given name: letters, digits, " ", "-" and "_"; "Brevolin" when
// nothing is left; ".png" appended.
std::string image_file_name(std::string_view name);

// Writes the decoded image into the user's download folder (made when missing) under its kept
// name, shows it and answers the path as JSON text.
Answer save_image(std::string_view base64_png, std::string_view name, const Roots& roots);

}  // namespace brevolin
