// Summing what a machine's devices of one kind (disks, interfaces) did, each from its own
// counters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/probe_math.h"
#include "util/saturate.h"

namespace brevolin {

struct DeviceSums {
  std::array<std::uint64_t, 2> grew{};   // since the previous reading
  std::array<std::uint64_t, 2> total{};  // the counters as listed now
};

// Sums two counters over `listed` (items with a `name` and a `reading`) and each one's growth
// since `then`, which becomes this reading. A device counts from its second reading on: a name
// `then` lacks, or another device under that name (another `identity`), grew nothing yet; one
// that left takes nothing from the others, and a counter that went back grew nothing unless it
// wrapped (counter_growth). The reading's `wide` remembers whether the device's counters ever
// stood at 2^32 or above: both counters of a device have the kernel's one width.
template <class Listed, class Reading>
DeviceSums sum_device_growth(std::vector<Listed>& listed,
                             std::unordered_map<std::string, Reading>& then,
                             std::uint64_t Reading::*identity,
                             std::array<std::uint64_t Reading::*, 2> counters) {
  DeviceSums sums;
  std::unordered_map<std::string, Reading> now;
  for (Listed& device : listed) {
    Reading& reading = device.reading;
    const auto before = then.find(device.name);
    const bool same = before != then.end() && before->second.*identity == reading.*identity;
    reading.wide = same && before->second.wide;
    for (auto counter : counters)
      reading.wide = reading.wide || reading.*counter >= kCounter32Range;
    for (std::size_t i = 0; i < counters.size(); ++i) {
      const std::uint64_t count = reading.*counters[i];
      if (same)
        sums.grew[i] = add_sat(
            sums.grew[i], counter_growth(count, before->second.*counters[i], before->second.wide));
      sums.total[i] = add_sat(sums.total[i], count);
    }
    now.emplace(std::move(device.name), reading);
  }
  then = std::move(now);
  return sums;
}

}  // namespace brevolin
