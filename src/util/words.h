// The computer's own words. The product's sentences were first written for another OS; every
// word that names the machine, the OS, the file manager or the settings app lives here, so a
// port to another OS changes this one file. The OS's own name is read at start-up (os-release
// NAME) and handed to the sentences that say it; `os_fallback` stands in when none is known.
#pragma once

#include <string_view>

namespace brevolin::words {

inline constexpr std::string_view computer = "computer";
inline constexpr std::string_view computer_capital = "Computer";
inline constexpr std::string_view this_computer = "This computer";
inline constexpr std::string_view os_fallback = "Linux";
inline constexpr std::string_view show_in_folder = "Show in folder";
inline constexpr std::string_view settings_app = "Settings";

}  // namespace brevolin::words
