// The Bluetooth snapshot the poller thread shares with the sampler.
#pragma once

#include "model/bluetooth.h"
#include "sampler/shared_holder.h"

namespace brevolin {

using BluetoothHolder = SharedHolderRef<BluetoothSnapshot>;

}  // namespace brevolin
