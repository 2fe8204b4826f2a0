// The first two steps of start-up: the support directory of the earlier bundle identifier and
// old launch-agent files.
#pragma once

#include <functional>
#include <string>

namespace brevolin {

// HOME, or "/" when it is not set.
std::string home_base();

// Renames Library/Application Support/app.quenlo.desktop below `base` to the current support
// directory when the old one is a directory and the new one cannot be looked at (missing).
void migrate_support_dir(const std::string& base);

// Deletes the launch agents of both identifiers; asks for the login item once when the earlier
// one existed or the current one was deleted. Failures are ignored.
void replace_launch_agents(const std::string& base, const std::function<void()>& register_login_item);

}  // namespace brevolin
