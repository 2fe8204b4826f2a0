// The first two steps of start-up: the support directory of earlier versions and old
// launch-agent files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace brevolin {

// HOME, or "/" when it is not set.
std::string home_base();

// Brings earlier support directories to `support` (the XDG one), each only when `support` is
// missing: first Library/Application Support/app.brevolin.desktop below `base` (moved; the
// Library folders removed when that leaves them empty and they are ours — 0700 and our uid —
// and one line on `log` when it has to stay because `support` exists), then
// app.quenlo.desktop beside `support` (renamed).
void migrate_support_dir(const std::string& base, const std::string& support,
                         std::FILE* log = stderr);

// Deletes the launch agents of both identifiers; asks for the login item once when the earlier
// one existed or the current one was deleted. Failures are ignored.
void replace_launch_agents(const std::string& base,
                           const std::function<void()>& register_login_item);

}  // namespace brevolin
