// Gathering the machine facts at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/machine_info.h"
#include "platform/roots.h"

namespace brevolin {

// Never fails: every fact has its fallback.
MachineInfo gather_machine_info(const Roots& roots);

// A Mac model identifier ("MacBookPro18,3") as its family ("MacBook Pro"); "Mac" for anything
// it does not know.
std::string model_family(std::string_view hw_model);

}  // namespace brevolin
