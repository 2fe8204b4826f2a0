/*
 * Reduces thermal zone readings to one ThermalState, the most severe trip that any zone has
 * reached. read_thermal_state reads the zones from sysfs and then applies this.
 */
#include "platform/linux/thermal_state.h"

#include "platform/machine_probes.h"

namespace brevolin {

ThermalState thermal_state_from(const std::vector<ZoneReading>& zones) {
  ThermalState worst = ThermalState::nominal;
  for (const ZoneReading& z : zones) {
    for (const TripPoint& trip : z.trips) {
      // A zone exactly at its trip temperature counts as having reached it: 85000 against a trip
      // at 85000 raises the state.
      if (trip.millidegrees <= 0 || z.millidegrees < trip.millidegrees) continue;
      ThermalState s = ThermalState::nominal;
      if (trip.type == "active")
        s = ThermalState::fair;
      else if (trip.type == "passive")
        s = ThermalState::serious;
      else if (trip.type == "hot" || trip.type == "critical")
        s = ThermalState::critical;
      if (s > worst) worst = s;
    }
  }
  return worst;
}

ThermalState read_thermal_state(const Roots& roots) {
  return thermal_state_from(read_thermal_zones(roots));
}

}  // namespace brevolin
