// Menu shortcuts written as "CmdOrCtrl+Q" turned into GTK's accelerator text ("<Primary>q").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// "CmdOrCtrl" and "Ctrl" are both the Control key here, so "CmdOrCtrl+Ctrl+S" is Ctrl+S. None
// for a text that names no key or an unknown modifier; the item is then built without one.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace brevolin
