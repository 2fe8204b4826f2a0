// /sys/class/thermal: the firmware's thermal zones with their temperatures and trip points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct TripPoint {
  std::string type;  // "active", "passive", "hot", "critical"
  std::int64_t millidegrees = 0;
};

struct ThermalZone {
  std::string type;  // "x86_pkg_temp", "acpitz", "iwlwifi_1" …
  std::string temp_path;
};

// Zones in number order (type read once; the temperature is read through temp_path).
std::vector<ThermalZone> list_thermal_zones(const Roots& roots);

// Each zone's temperature with the trip points it has, for the thermal state. Zones that cannot
// be read right now (a Wi-Fi card that is down answers ENODATA) are left out.
struct ZoneReading {
  std::int64_t millidegrees = 0;
  std::vector<TripPoint> trips;
};
std::vector<ZoneReading> read_thermal_zones(const Roots& roots);

}  // namespace brevolin
