// The temperature sensors and fans as the sampler keeps them: found and sorted into parts once
// at start-up, read on every third sample.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/frame.h"
#include "platform/roots.h"
#include "platform/sensor_sources.h"
#include "sampler/sensors.h"

namespace brevolin {

struct SensorSource {
  std::string name;  // as the system reports it, not lower-cased
  std::string path;
  std::string group;  // a key of SENSOR_PARTS
};

// The sampler state's `sensor_handles`.
struct SensorHandles {
  std::vector<SensorSource> sensors;       // hardware-monitoring chips
  std::vector<SensorSource> zone_sensors;  // thermal zones, read only when the chips give nothing
  std::vector<FanSource> fans;
};

// Never fails: what cannot be found stays empty.
SensorHandles open_sensors(const Roots& roots);

// The fallback temperatures, read only when `found` is 0 (the zones that stand in where the
// chips report nothing). Unlabelled.
std::vector<SensorReading> read_smc_temperatures(const SensorHandles& handles, std::size_t found);
// At most 8 fans, numbered by position; a fan whose speed cannot be read is left out.
std::vector<FanReading> read_fans(const SensorHandles& handles);

SensorSummary read_sensors(const SensorHandles& handles);

// Reads afresh when nothing is cached or `sample_count` is a multiple of 3, else repeats the
// cached summary.
SensorSummary read_sensors_cached(const SensorHandles& handles,
                                  std::optional<SensorSummary>& cached_sensors,
                                  std::uint64_t sample_count);

}  // namespace brevolin
