/*
 * Turns a battery's raw power-supply attributes into PowerStats: level, health against design
 * capacity, charging and plug state, signed watts, cycle count, temperature, and minutes to empty
 * or full. Each value is filled only when the attributes it needs are present, and time estimates
 * outside a believable range are dropped.
 */
#include "platform/linux/battery_probe.h"

#include <algorithm>
#include <cmath>

#include "platform/machine_probes.h"

namespace brevolin {

namespace {

// Minutes in 1 to 65,534, the range a time estimate is believed in; none otherwise.
std::optional<std::uint32_t> plausible_minutes(std::optional<double> minutes) {
  if (!minutes || !std::isfinite(*minutes)) return std::nullopt;
  // Floored: 90.9 minutes gives 90, while 0.5 gives none.
  double m = std::floor(*minutes);
  if (m < 1 || m > 65534) return std::nullopt;
  return static_cast<std::uint32_t>(m);
}

std::optional<double> seconds_as_minutes(const std::optional<std::int64_t>& s) {
  if (!s) return std::nullopt;
  // Example: 5430 s gives 90.5, which plausible_minutes floors to 90.
  return static_cast<double>(*s) / 60.0;
}

}  // namespace

std::optional<PowerStats> power_stats_from(const BatteryAttributes& b) {
  // Only an explicit present of 0 means no battery; a missing attribute does not.
  if (b.present && *b.present == 0) return std::nullopt;
  // Energy (µWh) when the fuel gauge reports it, else charge (µAh); never mixed.
  bool energy = b.energy_now || b.energy_full;
  auto raw_now = energy ? b.energy_now : b.charge_now;
  auto raw_full = energy ? b.energy_full : b.charge_full;
  auto design = energy ? b.energy_full_design : b.charge_full_design;

  PowerStats p;
  // The driver's capacity percentage wins over a computed ratio; without either there is no level
  // and so no stats. Example: 40,000,000 of 50,000,000 µWh gives 80.
  if (b.capacity) {
    p.level = static_cast<float>(*b.capacity);
  } else if (raw_now && raw_full && *raw_full > 0) {
    p.level =
        static_cast<float>(static_cast<double>(*raw_now) / static_cast<double>(*raw_full) * 100.0);
  } else {
    return std::nullopt;
  }
  p.level = std::clamp(p.level, 0.0f, 100.0f);
  // Example: full 45 Wh against a design of 50 Wh gives 90; the result is held within 0 to 100.
  if (raw_full && design && *design > 0) {
    p.health = std::min(100.0f, static_cast<float>(static_cast<double>(*raw_full) /
                                                   static_cast<double>(*design) * 100.0));
    if (p.health < 0) p.health = 0;
  }

  const bool charging = b.status == "Charging";
  const bool discharging = b.status == "Discharging";
  p.charging = charging;
  // With the mains state unknown, any status except Discharging (such as "Full") counts as plugged
  // in, and no status counts as unplugged.
  p.pluggedIn = b.mains_known ? b.mains_online : (b.status && !discharging);

  double watts = 0;
  if (b.power_now) {
    watts = static_cast<double>(*b.power_now) / 1e6;
  } else if (b.voltage_now && b.current_now) {
    // µV × µA: 12,000,000 and 1,500,000 give 12 V × 1.5 A = 18 W.
    watts = static_cast<double>(*b.voltage_now) / 1e6 * (static_cast<double>(*b.current_now) / 1e6);
  }
  // Drivers disagree on the sign of current_now; the status says which way the charge flows.
  if (charging) watts = std::fabs(watts);
  if (discharging) watts = -std::fabs(watts);
  p.watts = static_cast<float>(watts);

  if (b.cycle_count && *b.cycle_count > 0) {
    // Capped at UINT32_MAX.
    p.cycleCount = static_cast<std::uint32_t>(std::min<std::int64_t>(*b.cycle_count, UINT32_MAX));
  }
  // Tenths of a degree: 315 gives 31.5 °C.
  if (b.temp) p.temperatureC = static_cast<float>(static_cast<double>(*b.temp) / 10.0);

  // Only while unplugged: the gauge's average estimate, then its current one, then a computed one.
  if (!p.pluggedIn) {
    p.minutesToEmpty = plausible_minutes(seconds_as_minutes(b.time_to_empty_avg));
    if (!p.minutesToEmpty)
      p.minutesToEmpty = plausible_minutes(seconds_as_minutes(b.time_to_empty_now));
    if (!p.minutesToEmpty && raw_now) {
      // Without the gauge's estimate: what is left over what flows out now.
      auto flow = energy ? b.power_now : b.current_now;
      if (flow && *flow != 0) {
        // Energy over power or charge over current gives hours, in matching units: 30,000,000 µWh
        // at 10,000,000 µW is 3 h, which is 180 minutes.
        double hours = static_cast<double>(*raw_now) / std::fabs(static_cast<double>(*flow));
        p.minutesToEmpty = plausible_minutes(hours * 60.0);
      }
    }
  }
  // Only while charging, and only from the gauge's own estimates.
  if (charging) {
    p.minutesToFull = plausible_minutes(seconds_as_minutes(b.time_to_full_avg));
    if (!p.minutesToFull)
      p.minutesToFull = plausible_minutes(seconds_as_minutes(b.time_to_full_now));
  }
  return p;
}

std::optional<PowerStats> read_battery(const Roots& roots) {
  auto attrs = read_battery_attributes(roots);
  // No attributes read gives no stats.
  if (!attrs) return std::nullopt;
  return power_stats_from(*attrs);
}

}  // namespace brevolin
