/*
 * Builds the temperature report. Each sensor path is read, placeholder and implausible values are
 * set aside, and SMC temperatures are used when nothing is left. The readings are then
 * deduplicated and labelled, and summarised per part. The JSON writer puts the parts first and the
 * sensors second.
 */
#include "commands/sensors_report.h"

#include <algorithm>
#include <cmath>

#include "util/json_writer.h"

namespace brevolin {
namespace {

// Some sensors report a fixed 30 °C while they have nothing to measure.
bool placeholder(const SensorSource& s, float t) {
  // A reading is a placeholder only within 0.01 of 30 and only for a sensor whose name contains
  // "MTR": 30.005 from such a sensor counts, 30.5 does not.
  return std::fabs(t - 30.0f) < 0.01f && s.name.find("MTR") != std::string::npos;
}

// Keeps readings strictly between 1 and 130; 1.0 and 130.0 themselves are dropped.
bool plausible(float t) { return t > 1.0f && t < 130.0f; }  // false for NaN too

bool contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

SensorsReport read_sensors_report(const SensorHandles& handles) {
  std::vector<SensorReading> readings;
  std::vector<std::string> placeholders;
  for (const SensorSource& s : handles.sensors) {
    const std::optional<float> t = read_temperature(s.path);
    // A sensor that cannot be read is skipped and adds no placeholder either.
    if (!t) continue;
    if (placeholder(s, *t)) {
      // Each placeholder group is kept once, in first-seen order.
      if (!contains(placeholders, s.group)) placeholders.push_back(s.group);
    } else if (plausible(*t)) {
      readings.push_back({s.name, "", s.group, *t});
    }
  }
  // A group that also has a real reading is no placeholder part; it is summarised from its
  // readings instead.
  std::erase_if(placeholders, [&](const std::string& key) {
    return std::any_of(readings.begin(), readings.end(),
                       [&](const SensorReading& r) { return r.group == key; });
  });
  // read_smc_temperatures is asked only when no sensor gave a plausible reading, with 0 as its
  // second argument.
  if (readings.empty()) readings = read_smc_temperatures(handles, 0);

  SensorsReport report;
  report.sensors = dedupe_and_label_sensors(std::move(readings));
  report.parts = summarize_sensor_parts(report.sensors, placeholders);
  return report;
}

std::vector<PartSummary> summarize_sensor_parts(const std::vector<SensorReading>& readings,
                                                const std::vector<std::string>& placeholder_parts) {
  std::vector<PartSummary> parts;
  for (const SensorPart& row : SENSOR_PARTS) {
    // Each part starts with no hottest or average, zero sensors and the state "idle"; parts follow
    // SENSOR_PARTS order.
    PartSummary part{row.key,     row.label,  std::nullopt, std::nullopt, 0,
                     row.warm_at, row.hot_at, row.limit,    "idle"};
    for (const SensorReading& r : readings) {
      if (r.group != row.key) continue;
      part.hottest = part.hottest ? std::max(*part.hottest, r.celsius) : r.celsius;
      ++part.sensors;
    }
    if (part.sensors > 0) {
      part.average = average_part_reading(readings, row.key);
      // At or above hot_at is hot, below warm_at is cool, otherwise warm: with warm_at 60 and
      // hot_at 90, a hottest of 75 is warm.
      part.state = *part.hottest >= row.hot_at   ? "hot"
                   : *part.hottest < row.warm_at ? "cool"
                                                 : "warm";
    } else if (!contains(placeholder_parts, row.key)) {
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

std::string sensors_report_json(const SensorsReport& report) {
  json::Writer w;
  w.begin_object();
  w.key("parts");
  w.begin_array();
  for (const PartSummary& p : report.parts) {
    w.begin_object();
    w.field("key", p.key);
    w.field("label", p.label);
    w.field("hottest", p.hottest);
    w.field("average", p.average);
    w.field("sensors", p.sensors);
    w.field("warmAt", p.warmAt);
    w.field("hotAt", p.hotAt);
    w.field("limit", p.limit);
    w.field("state", p.state);
    w.end_object();
  }
  w.end_array();
  w.key("sensors");
  w.begin_array();
  for (const SensorReading& r : report.sensors) {
    w.begin_object();
    w.field("name", r.name);
    w.field("label", r.label);
    w.field("group", r.group);
    w.field("celsius", r.celsius);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace brevolin
