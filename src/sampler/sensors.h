// Temperature sensors: which part of the machine each belongs to, their order, labels and the
// summary a frame carries. Pure functions; where the readings come from is in sensor_reader.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/frame.h"

namespace brevolin {

struct SensorPart {
  std::string_view key;
  std::string_view label;        // what `hottest` shows
  float warm_at, hot_at, limit;  // degrees Celsius
};

inline constexpr std::array<SensorPart, 10> SENSOR_PARTS{{
    {"cpu-p", "Performance cores", 75, 95, 105},
    {"cpu-e", "Efficiency cores", 75, 95, 105},
    {"gpu", "Graphics", 75, 95, 105},
    {"ane", "Neural Engine", 75, 95, 105},
    {"soc", "Chip", 75, 95, 105},
    {"ssd", "Storage", 55, 70, 85},
    {"battery", "Battery", 38, 42, 45},
    {"power", "Logic board", 70, 90, 105},
    {"isp", "Camera processor", 75, 95, 105},
    {"other", "Other", 75, 95, 105},
}};

// The part's label; "Other" for a key missing from the table.
std::string_view part_label(std::string_view key);

struct SensorReading {
  std::string name;
  std::string label;  // empty until labelled
  std::string group;  // a key of SENSOR_PARTS
  float celsius = 0;

  bool operator==(const SensorReading&) const = default;
};

// The part of a sensor named by its product name, by the first matching rule of the general
// table ("pacc" → "cpu-p" … "other").
std::string_view classify_sensor_name(std::string_view product_name);

// The part of a Linux hardware-monitoring input, from its driver's chip name and label; none
// when the driver is not one we know, so the general table decides. Runs before that table,
// which would put k10temp's "Tdie" under "power" and drop it.
std::optional<std::string_view> classify_linux_sensor(std::string_view chip, std::string_view label,
                                                      bool power_supply);
// The part of a thermal zone by its type.
std::string_view classify_thermal_zone(std::string_view type);

std::string_view label_sensor(std::string_view group, std::string_view name);

// "Sensor10" → ("Sensor", 10); no digits or a number past 32 bits gives 0.
std::pair<std::string_view, std::uint32_t> split_trailing_number(std::string_view name);
// Order by group, then name without its trailing number, then that number.
bool compare_sensor_readings(const SensorReading& a, const SensorReading& b);

// Sorted, repeated readings (same name, within 0.05 °C of the last kept) removed, labelled
// "P-core 1", "P-core 2" …, or the base label alone where a (group, label) pair occurs once.
std::vector<SensorReading> dedupe_and_label_sensors(std::vector<SensorReading> readings);

// Mean of the part's readings (summed in 32-bit floats); none without any.
std::optional<float> average_part_reading(const std::vector<SensorReading>& readings,
                                          std::string_view group);

// The frame's summary of labelled readings and fans.
SensorSummary summarize_sensors(const std::vector<SensorReading>& labelled,
                                std::vector<FanReading> fans);

}  // namespace brevolin
