// /sys/class/hwmon: temperature inputs and fans of every hardware-monitoring chip. The readers
// are declared in platform/sensor_sources.h; this file holds only the chip walk they share.
#pragma once

#include <string>
#include <vector>

#include "platform/roots.h"

namespace brevolin::linux_fs {

struct HwmonChip {
  std::string dir;   // where the attributes are (the chip's folder, or its device/ on old kernels)
  std::string name;  // its "name" attribute
  std::vector<std::string> files;
};

std::vector<HwmonChip> list_hwmon_chips(const Roots& roots);

}  // namespace brevolin::linux_fs
