/*
 * Walks /sys/class/hwmon on each call and turns every chip's temperature and fan input files into
 * sources that the sensor code reads later. list_hwmon_chips finds each chip's attribute folder,
 * name and file listing. list_temperature_sources and list_fan_sources pick the numbered _input
 * files out of that listing, and read_temperature and read_fan_value convert one file's integer.
 */
#include "platform/linux/hwmon.h"

#include <unistd.h>

#include <algorithm>

#include "platform/linux/sysfs_file.h"
#include "platform/sensor_sources.h"

namespace brevolin {
namespace linux_fs {

std::vector<HwmonChip> list_hwmon_chips(const Roots& roots) {
  std::vector<HwmonChip> chips;
  const std::string base = roots.sys + "/class/hwmon/";
  for (const auto& entry : list_dir(base)) {
    if (entry.rfind("hwmon", 0) != 0) continue;
    HwmonChip c;
    c.dir = base + entry;
    auto name = read_value(c.dir + "/name");
    // When the chip folder has no name attribute, its device/ subfolder is tried, and dir keeps
    // pointing there so that every later path uses it; a chip with neither is skipped.
    if (!name) {
      c.dir += "/device";
      name = read_value(c.dir + "/name");
    }
    if (!name) continue;
    c.name = *name;
    c.files = list_dir(c.dir);
    chips.push_back(std::move(c));
  }
  return chips;
}

}  // namespace linux_fs

using namespace linux_fs;

namespace {

// The numbers K of every "<prefix>K_input" file, ascending.
std::vector<unsigned> input_numbers(const HwmonChip& c, std::string_view prefix) {
  std::vector<unsigned> out;
  for (const auto& f : c.files) {
    // The name must be longer than the prefix plus "_input", so at least one character lies
    // between: "temp12_input" gives 12, while "temp_input" and "temp1_label" are skipped.
    if (f.size() <= prefix.size() + 6 || f.compare(0, prefix.size(), prefix) != 0) continue;
    if (f.compare(f.size() - 6, 6, "_input") != 0) continue;
    std::string digits = f.substr(prefix.size(), f.size() - 6 - prefix.size());
    // At most six digits, so stoul cannot throw and the value fits in unsigned.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      continue;
    out.push_back(static_cast<unsigned>(std::stoul(digits)));
  }
  // Sorted because the directory listing comes in no useful order, so temp2 comes before temp10.
  std::sort(out.begin(), out.end());
  return out;
}

bool belongs_to_power_supply(const HwmonChip& c) {
  char buf[4096];
  // Reads the subsystem link of the device that the chip belongs to; dir already ends in /device
  // when the fallback was taken.
  std::string link = c.dir + (c.dir.ends_with("/device") ? "/subsystem" : "/device/subsystem");
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
  return std::string_view(buf, static_cast<std::size_t>(n)).ends_with("/power_supply");
}

}  // namespace

std::vector<TemperatureSource> list_temperature_sources(const Roots& roots) {
  std::vector<TemperatureSource> out;
  for (const HwmonChip& c : list_hwmon_chips(roots)) {
    bool supply = belongs_to_power_supply(c);
    for (unsigned k : input_numbers(c, "temp")) {
      const std::string stem = c.dir + "/temp" + std::to_string(k);
      TemperatureSource t;
      t.chip = c.name;
      t.label = read_value(stem + "_label").value_or("");
      // An unlabelled input is named after its file, so chip "coretemp" input 1 gives "coretemp
      // temp1"; with the label "Core 0" it gives "coretemp Core 0".
      t.name = c.name + " " + (t.label.empty() ? "temp" + std::to_string(k) : t.label);
      t.path = stem + "_input";
      t.power_supply = supply;
      out.push_back(std::move(t));
    }
  }
  return out;
}

std::vector<FanSource> list_fan_sources(const Roots& roots) {
  std::vector<FanSource> out;
  for (const HwmonChip& c : list_hwmon_chips(roots)) {
    for (unsigned n : input_numbers(c, "fan")) {
      const std::string stem = c.dir + "/fan" + std::to_string(n);
      // Only the _input file is known to exist; the _min and _max paths are built whether or not
      // the chip has them.
      out.push_back({stem + "_input", stem + "_min", stem + "_max"});
    }
  }
  return out;
}

std::optional<float> read_temperature(const std::string& path) {
  auto v = read_i64(path);
  if (!v) return std::nullopt;
  // hwmon temperatures are in millidegrees Celsius, so 45500 gives 45.5.
  return static_cast<float>(static_cast<double>(*v) / 1000.0);
}

std::optional<float> read_fan_value(const std::string& path) {
  auto v = read_i64(path);
  if (!v) return std::nullopt;
  // Returned unscaled, as the integer the file holds.
  return static_cast<float>(*v);
}

}  // namespace brevolin
