// The program's private runtime directory: where the web host leaves its bridge file and the
// instance lock lives. $XDG_RUNTIME_DIR/app.brevolin.desktop, or a directory of ours under /tmp
// when the session has no runtime directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// Creates the directory (0700) when missing and checks that it is a real directory owned by us
// that nobody else can enter. None, with `error` set, when it cannot be made safe.
std::optional<std::string> prepare_runtime_dir(std::string* error = nullptr);

}  // namespace brevolin
