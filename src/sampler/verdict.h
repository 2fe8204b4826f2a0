// The one-line judgement of a full sample: how urgent things are, a headline and a sentence,
// and what the suggested clean-ups would free.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/frame.h"

namespace brevolin {

// `insights` in the engine's order, `groups` in the frame's order, `cpu_total` the machine's
// CPU use in percent, `own_group_id` the group holding this program's process, `left_behind`
// the number of processes the orphans insight names: each is one thing to free, as its title
// counts them.
Verdict build_verdict(const std::vector<Insight>& insights, const std::vector<Group>& groups,
                      float cpu_total, const std::optional<std::string>& own_group_id,
                      std::size_t left_behind = 0);

}  // namespace brevolin
