// Insight rules on power: the app draining the battery and accessories running low.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/bluetooth.h"
#include "model/frame.h"
#include "store/history.h"

namespace brevolin {

std::optional<Insight> battery_drain_insight(const std::optional<PowerStats>& power,
                                             const std::vector<Group>& groups,
                                             const std::optional<std::string>& own_group_id,
                                             const HistoryStore& history);

// One insight per connected device whose lowest reading is below 16 %, in device order.
std::vector<Insight> low_accessory_battery_insights(const std::vector<BluetoothDevice>& devices);

}  // namespace brevolin
