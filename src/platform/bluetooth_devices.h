// The Bluetooth daemon's adapters and devices as the accessories records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/bluetooth.h"

namespace brevolin {

// Queries the Bluetooth daemon once; never fails (unknown power and no devices instead).
BluetoothSnapshot read_bluetooth_devices();
// The same against a given D-Bus address (tests run a private bus).
BluetoothSnapshot read_bluetooth_devices_at(const std::string& bus_address);

bool compare_bluetooth_devices(const BluetoothDevice& a, const BluetoothDevice& b);
void sort_bluetooth_devices(std::vector<BluetoothDevice>& devices);

// Pure pieces of the mapping, shared by the reader and its tests.
std::string bluetooth_device_kind(std::string_view minor_type, std::string_view name);
std::optional<std::uint8_t> parse_battery_percent(std::string_view text);
std::optional<std::string> bluetooth_vendor(std::string_view vendor_id);

}  // namespace brevolin
