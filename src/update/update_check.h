// One update check and the install of an update, with the status they publish.
#pragma once

#include <optional>
#include <string>

#include "context/context.h"
#include "update/update_status.h"

namespace brevolin {

struct App;

// Why this build cannot look for updates at all (no update address or key), none when it can.
// The user-facing text, the one a check would publish.
std::optional<std::string> updates_unavailable(const UpdateSettings& settings);
std::optional<std::string> updates_unavailable();

// Checks the release manifest, announces a newly found version once (when notifications are on),
// publishes the status and returns it. Never fails: a failure ends up in `error`.
UpdateStatus check_for_update(App& app, const UpdateSettings& settings);
UpdateStatus check_for_update(App& app);

// Checks again and installs a newer version into `prefix`. Answers the user-facing error text, or
// none once the installed files were replaced, the history written and a restart requested.
std::optional<std::string> install_update(App& app, const UpdateSettings& settings,
                                          const std::string& prefix, bool installed);
std::optional<std::string> install_update(App& app);

}  // namespace brevolin
