// Offering, at start, to move a copy that runs from a disk image or a translocated place into
// /Applications and to reopen from there. The system calls come in through MovePlatform, so the
// flow runs the same on fakes; on Linux no copy runs from such a place, so it ends at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/move_platform.h"

namespace brevolin {

// The step of the setup hook. Returns when setup is to go on.
void move_to_applications(const MovePlatform& platform);
void move_to_applications();

// The helpers, for tests.
// The first of the path and its parents whose last name has the extension "app" (not a name
// that only starts with a dot).
std::optional<std::string> find_app_bundle(std::string_view executable);
// Whether a bundle at this path is offered the move: below "/Volumes/" or translocated.
bool offers_move(std::string_view bundle);
// The path as one shell word: in single quotes, each ' written as '\''.
std::string shell_quote(std::string_view text);

}  // namespace brevolin
