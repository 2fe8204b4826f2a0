// How a battery's sysfs attributes map onto the power record.
#pragma once

#include <optional>

#include "model/frame.h"
#include "platform/linux/power_supply.h"

namespace brevolin {

// None when the battery is not present or reports no usable charge level.
std::optional<PowerStats> power_stats_from(const BatteryAttributes& b);

}  // namespace brevolin
