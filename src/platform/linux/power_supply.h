// /sys/class/power_supply: the internal battery's attributes and whether mains power is in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/roots.h"

namespace brevolin {

// Raw attribute values in the kernel's units (µWh, µAh, µV, µA, µW, tenths of °C, seconds);
// an attribute that is missing or unreadable stays none.
struct BatteryAttributes {
  std::string name;  // the supply's folder name, "BAT0"
  std::optional<std::string>
      status;  // "Charging", "Discharging", "Full", "Not charging", "Unknown"
  std::optional<std::int64_t> present, capacity, energy_now, energy_full, energy_full_design,
      charge_now, charge_full, charge_full_design, voltage_now, current_now, power_now, cycle_count,
      temp, time_to_empty_avg, time_to_empty_now, time_to_full_avg, time_to_full_now;
  bool mains_online = false;  // some Mains/USB supply reports online = 1
  bool mains_known = false;   // at least one such supply could be read
};

// The first supply (by name) whose type is "Battery" and whose scope is not "Device" (a mouse's
// or headset's battery reports scope Device); none without one.
std::optional<BatteryAttributes> read_battery_attributes(const Roots& roots);

}  // namespace brevolin
