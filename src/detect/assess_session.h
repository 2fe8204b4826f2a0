// A session's ports, state and the one sentence the page shows about it.
#pragma once

#include <cstdint>

#include "model/frame.h"
#include "store/config_rules.h"

namespace brevolin {

void assess_session(Session& session, std::uint64_t now_ms, const Config& config);

}  // namespace brevolin
