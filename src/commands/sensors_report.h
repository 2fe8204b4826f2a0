// Every temperature sensor read at the moment of the call, as a list and summed up per part of
// the machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sampler/sensor_reader.h"
#include "sampler/sensors.h"

namespace brevolin {

// One part of the machine: its hottest and average reading, or none for a part whose only
// sensors report the placeholder ("idle").
struct PartSummary {
  std::string_view key;
  std::string_view label;
  std::optional<float> hottest;
  std::optional<float> average;
  std::uint64_t sensors = 0;
  float warmAt = 0, hotAt = 0, limit = 0;
  std::string_view state;  // "idle", "cool", "warm" or "hot"
};

struct SensorsReport {
  std::vector<PartSummary> parts;
  std::vector<SensorReading> sensors;
};

// Reads the sensors afresh; the fallback sources only when the chips gave no reading at all.
SensorsReport read_sensors_report(const SensorHandles& handles);

// In the part table's order; a part without readings is left out unless it has placeholders.
std::vector<PartSummary> summarize_sensor_parts(const std::vector<SensorReading>& readings,
                                                const std::vector<std::string>& placeholder_parts);

std::string sensors_report_json(const SensorsReport& report);

}  // namespace brevolin
