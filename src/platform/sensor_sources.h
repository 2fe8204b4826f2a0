// Where the temperature sensors and fans are: found once at start-up, read on every third sample.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct TemperatureSource {
  std::string chip;   // the driver's chip name ("coretemp", "nvme") or the thermal zone's type
  std::string label;  // the chip's label for this input ("Core 0"), empty when it has none
  std::string name;   // "<chip> <label>" (or "<chip> temp<K>"); the zone type alone for zones
  std::string path;   // file holding millidegrees Celsius
  bool power_supply = false;  // the chip belongs to a battery or a charger
};

struct FanSource {
  std::string input, min, max;  // files holding revolutions per minute
};

// Hardware-monitoring chips (hwmon), chips in number order, inputs in number order.
std::vector<TemperatureSource> list_temperature_sources(const Roots& roots);
// The firmware's thermal zones, used when the chips give no temperature.
std::vector<TemperatureSource> list_zone_temperature_sources(const Roots& roots);
std::vector<FanSource> list_fan_sources(const Roots& roots);

// Degrees Celsius from a millidegree file; none when it cannot be read right now.
std::optional<float> read_temperature(const std::string& path);
// A plain number file (fan speeds); none when unreadable.
std::optional<float> read_fan_value(const std::string& path);

}  // namespace brevolin
