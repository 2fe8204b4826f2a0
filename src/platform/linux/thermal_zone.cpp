/*
 * Scans the thermal_zone* entries of the sysfs thermal class under roots.sys. list_thermal_zones
 * keeps each zone's type and temp path for later reads, and list_zone_temperature_sources turns
 * those into temperature sources. read_thermal_zones reads each temperature now, together with its
 * trip points.
 */
#include "platform/linux/thermal_zone.h"

#include "platform/linux/sysfs_file.h"
#include "platform/sensor_sources.h"

namespace brevolin {

using namespace linux_fs;

std::vector<ThermalZone> list_thermal_zones(const Roots& roots) {
  std::vector<ThermalZone> out;
  const std::string base = roots.sys + "/class/thermal/";
  for (const auto& entry : list_dir(base)) {
    // rfind at position 0 is a prefix test, so cooling_device and other entries are skipped.
    if (entry.rfind("thermal_zone", 0) != 0) continue;
    auto type = read_value(base + entry + "/type");
    if (!type) continue;
    out.push_back({*type, base + entry + "/temp"});
  }
  return out;
}

std::vector<TemperatureSource> list_zone_temperature_sources(const Roots& roots) {
  std::vector<TemperatureSource> out;
  for (auto& z : list_thermal_zones(roots)) {
    TemperatureSource t;
    // A zone offers only its type, so the type fills both chip and name.
    t.chip = z.type;
    t.name = z.type;
    t.path = z.temp_path;
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<ZoneReading> read_thermal_zones(const Roots& roots) {
  std::vector<ZoneReading> out;
  const std::string base = roots.sys + "/class/thermal/";
  for (const auto& entry : list_dir(base)) {
    if (entry.rfind("thermal_zone", 0) != 0) continue;
    const std::string dir = base + entry + "/";
    auto temp = read_i64(dir + "temp");
    if (!temp) continue;
    ZoneReading z;
    z.millidegrees = *temp;
    // Trip points are numbered from 0 without gaps.
    for (int k = 0; k < 32; ++k) {
      const std::string stem = dir + "trip_point_" + std::to_string(k);
      auto type = read_value(stem + "_type");
      // A missing trip type ends the scan, because numbering has no gaps. An unreadable trip
      // temperature skips only that one trip.
      if (!type) break;
      auto at = read_i64(stem + "_temp");
      if (!at) continue;
      z.trips.push_back({*type, *at});
    }
    out.push_back(std::move(z));
  }
  return out;
}

}  // namespace brevolin
