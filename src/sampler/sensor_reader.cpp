/*
 * Finds the temperature and fan sources once and tags each with a part group, then reads them on
 * demand. read_sensors reads the chip sensors and skips the groups it does not report. It falls
 * back to the thermal zones only when no chip gave a plausible reading, then dedupes, labels and
 * summarizes the readings. read_sensors_cached refreshes that summary only on every third sample
 * count.
 */
#include "sampler/sensor_reader.h"

#include <cmath>

namespace brevolin {

namespace {

constexpr std::size_t kMaxFans = 8;

bool plausible(float t) { return t > 1.0f && t < 130.0f; }  // false for NaN too

}  // namespace

SensorHandles open_sensors(const Roots& roots) {
  SensorHandles h;
  for (auto& src : list_temperature_sources(roots)) {
    auto group = classify_linux_sensor(src.chip, src.label, src.power_supply);
    // A chip the Linux rules do not know falls back to matching on its product name.
    std::string_view key = group ? *group : classify_sensor_name(src.name);
    h.sensors.push_back({std::move(src.name), std::move(src.path), std::string(key)});
  }
  for (auto& src : list_zone_temperature_sources(roots)) {
    std::string key(classify_thermal_zone(src.chip));
    h.zone_sensors.push_back({std::move(src.name), std::move(src.path), std::move(key)});
  }
  h.fans = list_fan_sources(roots);
  return h;
}

std::vector<SensorReading> read_smc_temperatures(const SensorHandles& handles, std::size_t found) {
  std::vector<SensorReading> out;
  if (found > 0) return out;
  for (const auto& s : handles.zone_sensors) {
    if (s.group == "other") continue;  // a zone we cannot place would only be noise
    auto t = read_temperature(s.path);
    if (t && plausible(*t)) out.push_back({s.name, "", s.group, *t});
  }
  return out;
}

std::vector<FanReading> read_fans(const SensorHandles& handles) {
  std::vector<FanReading> fans;
  const std::size_t count = std::min(handles.fans.size(), kMaxFans);
  for (std::size_t n = 0; n < count; ++n) {
    const FanSource& f = handles.fans[n];
    auto rpm = read_fan_value(f.input);
    if (!rpm) continue;
    FanReading r;
    r.index = static_cast<std::uint32_t>(n);
    // The index is the fan's position among the sources, so an unreadable fan leaves a gap in the
    // numbers; a non-finite or non-positive speed shows as 0.
    r.rpm = std::isfinite(*rpm) && *rpm > 0 ? *rpm : 0.0f;
    r.min = read_fan_value(f.min).value_or(0.0f);
    r.max = read_fan_value(f.max).value_or(0.0f);
    fans.push_back(r);
  }
  return fans;
}

SensorSummary read_sensors(const SensorHandles& handles) {
  std::vector<SensorReading> readings;
  for (const auto& s : handles.sensors) {
    if (s.group == "power" || s.group == "other") continue;
    auto t = read_temperature(s.path);
    if (!t) continue;
    // Some sensors report a fixed 30 °C while they have no reading.
    if (s.name.find("MTR") != std::string::npos && std::fabs(*t - 30.0f) < 0.01f) continue;
    if (plausible(*t)) readings.push_back({s.name, "", s.group, *t});
  }
  // Passing 0 forces the thermal-zone fallback.
  if (readings.empty()) readings = read_smc_temperatures(handles, 0);
  return summarize_sensors(dedupe_and_label_sensors(std::move(readings)), read_fans(handles));
}

SensorSummary read_sensors_cached(const SensorHandles& handles,
                                  std::optional<SensorSummary>& cached_sensors,
                                  std::uint64_t sample_count) {
  // E.g. counts 0, 3 and 6 read afresh while 1, 2, 4 and 5 repeat the last summary; an empty cache
  // is read at any count.
  if (!cached_sensors || sample_count % 3 == 0) cached_sensors = read_sensors(handles);
  return *cached_sensors;
}

}  // namespace brevolin
