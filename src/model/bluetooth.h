// Bluetooth power state and accessories with their batteries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevolin {

namespace json {
class Writer;
}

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

void write_bluetooth_device(json::Writer& w, const BluetoothDevice& d);

}  // namespace brevolin
