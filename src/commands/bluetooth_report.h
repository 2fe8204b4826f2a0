// Whether Bluetooth is on and which accessories the machine knows, with their batteries.
#pragma once

#include <functional>
#include <string>

#include "sampler/bluetooth_holder.h"

namespace brevolin {

// With `refresh`, runs `query` (no lock held), stores its result in the holder, even an empty
// one from a failed query, and answers it; otherwise answers the holder's copy.
BluetoothSnapshot bluetooth_report(const BluetoothHolder& holder, bool refresh,
                                   const std::function<BluetoothSnapshot()>& query);

// {"powered":true|false|null,"devices":[…]}
std::string bluetooth_report_json(const BluetoothSnapshot& snapshot);

}  // namespace brevolin
