/*
 * Reads battery and mains-power state from sysfs power_supply entries. A first pass takes the
 * first qualifying Battery supply, in the order list_dir returns the names, and fills its numeric
 * attributes from a table that pairs file names with member pointers. A second pass, run only when
 * a battery was found, checks Mains and USB-type supplies for their online flag.
 */
#include "platform/linux/power_supply.h"

#include "platform/linux/sysfs_file.h"

namespace brevolin {

using namespace linux_fs;

std::optional<BatteryAttributes> read_battery_attributes(const Roots& roots) {
  const std::string base = roots.sys + "/class/power_supply/";
  const auto names = list_dir(base);
  std::optional<BatteryAttributes> out;
  for (const auto& name : names) {
    auto type = read_value(base + name + "/type");
    if (type != "Battery") continue;
    if (read_value(base + name + "/scope") == "Device") continue;
    BatteryAttributes b;
    b.name = name;
    const std::string dir = base + name + "/";
    b.status = read_value(dir + "status");
    struct Attr {
      const char* file;
      std::optional<std::int64_t> BatteryAttributes::*field;
    };
    // Pairing each file with its member lets one loop fill all seventeen fields; a new attribute
    // needs both a member in BatteryAttributes and a row here.
    static constexpr Attr attrs[] = {
        {"present", &BatteryAttributes::present},
        {"capacity", &BatteryAttributes::capacity},
        {"energy_now", &BatteryAttributes::energy_now},
        {"energy_full", &BatteryAttributes::energy_full},
        {"energy_full_design", &BatteryAttributes::energy_full_design},
        {"charge_now", &BatteryAttributes::charge_now},
        {"charge_full", &BatteryAttributes::charge_full},
        {"charge_full_design", &BatteryAttributes::charge_full_design},
        {"voltage_now", &BatteryAttributes::voltage_now},
        {"current_now", &BatteryAttributes::current_now},
        {"power_now", &BatteryAttributes::power_now},
        {"cycle_count", &BatteryAttributes::cycle_count},
        {"temp", &BatteryAttributes::temp},
        {"time_to_empty_avg", &BatteryAttributes::time_to_empty_avg},
        {"time_to_empty_now", &BatteryAttributes::time_to_empty_now},
        {"time_to_full_avg", &BatteryAttributes::time_to_full_avg},
        {"time_to_full_now", &BatteryAttributes::time_to_full_now},
    };
    for (const Attr& a : attrs) b.*a.field = read_i64(dir + a.file);
    out = std::move(b);
    // Only the first qualifying battery is reported; any others are ignored.
    break;
  }
  // With no battery the mains supplies are never examined and the result is none.
  if (!out) return out;
  for (const auto& name : names) {
    auto type = read_value(base + name + "/type");
    if (type != "Mains" && type != "USB" && type != "USB_C" && type != "USB_PD") continue;
    auto online = read_i64(base + name + "/online");
    // A supply without a readable online value does not count toward mains_known; any supply at 1
    // sets mains_online, and one at 0 never clears it.
    if (!online) continue;
    out->mains_known = true;
    if (*online == 1) out->mains_online = true;
  }
  return out;
}

}  // namespace brevolin
