// Bluetooth power state and accessories with their batteries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sampler/shared_holder.h"

namespace brevolin {

namespace json { class Writer; }

struct BluetoothDevice {
  std::string name;
  std::string kind;  // mouse, keyboard, trackpad, headphones, speaker, phone, watch, tablet, other
  bool connected = false;
  std::optional<std::uint8_t> battery;
  std::optional<std::uint8_t> left;
  std::optional<std::uint8_t> right;
  std::optional<std::uint8_t> case_;  // JSON key "case"
  std::optional<std::string> vendor;
};

struct BluetoothSnapshot {
  std::optional<bool> powered;  // none: unknown
  std::vector<BluetoothDevice> devices;
};

using BluetoothHolder = SharedHolderRef<BluetoothSnapshot>;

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

void write_bluetooth_device(json::Writer& w, const BluetoothDevice& d);

}  // namespace brevolin
