// The one-line judgement of a full sample: how urgent things are, a headline and a sentence,
// and what the suggested clean-ups would free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/frame.h"

namespace brevolin {

// `insights` in the engine's order, `groups` in the frame's order, `cpu_total` the machine's
// CPU use in percent, `own_group_id` the group holding this program's process.
Verdict build_verdict(const std::vector<Insight>& insights, const std::vector<Group>& groups,
                      float cpu_total, const std::optional<std::string>& own_group_id);

}  // namespace brevolin
