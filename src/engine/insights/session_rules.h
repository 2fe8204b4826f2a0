// Insight rules on agent sessions and on the processes that closed sessions left behind.
#pragma once

#include <optional>
#include <vector>

#include "model/frame.h"

namespace brevolin {

std::optional<Insight> abandoned_session_insight(const Session& session);
std::optional<Insight> orphans_insight(const std::vector<ProcessInfo>& orphans);

}  // namespace brevolin
