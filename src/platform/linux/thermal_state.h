// The machine's thermal state from its thermal zones' trip points.
#pragma once

#include <vector>

#include "model/frame.h"
#include "platform/linux/thermal_zone.h"

namespace brevolin {

// The highest trip reached by any zone: an active (fan) trip is fair, a passive (throttling)
// trip serious, a hot or critical trip critical. Trips at 0 or below are unset and never reached.
ThermalState thermal_state_from(const std::vector<ZoneReading>& zones);

}  // namespace brevolin
