/*
 * Tests how raw temperature files become per-part summaries, a flat sensor list and JSON. The
 * Sensors fixture writes each reading as millidegree text in a temporary folder and registers it
 * as a chip sensor or a zone sensor. read_sensors_report reads those handles,
 * summarize_sensor_parts grades readings against each part's thresholds, and sensors_report_json
 * serialises the result. The cases fix which readings are dropped, how states follow from
 * thresholds, and when zone sensors replace chip sensors.
 */
#include "commands/sensors_report.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

struct Sensors {
  TempDir dir;
  SensorHandles handles;
  // Counts the files made so far, so each source gets its own file name, t0, t1 and so on.
  int n = 0;
  SensorSource source(const std::string& name, const std::string& group, const char* millidegrees) {
    const std::string file = "t" + std::to_string(n++);
    // A null reading writes no file, so the handle names a path that does not exist; the
    // "unreadable" case relies on this.
    if (millidegrees) dir.write(file, std::string(millidegrees) + "\n");
    return {name, dir.file(file), group};
  }
  void chip(const std::string& name, const std::string& group, const char* millidegrees) {
    handles.sensors.push_back(source(name, group, millidegrees));
  }
  void zone(const std::string& name, const std::string& group, const char* millidegrees) {
    handles.zone_sensors.push_back(source(name, group, millidegrees));
  }
};

// Returns nullptr when the report has no part with that key, which lets tests check that a part
// was left out.
const PartSummary* part(const SensorsReport& r, std::string_view key) {
  for (const auto& p : r.parts)
    if (p.key == key) return &p;
  return nullptr;
}

// A 30000 reading on an "MTR" sensor is a placeholder: its part still appears, but with no hottest
// value, zero sensors and the state "idle", and the sensor is left out of the flat list.
TEST(SensorsReport, PlaceholderOnlyPartIsIdle) {
  Sensors s;
  s.chip("ANE MTR", "ane", "30000");
  s.chip("other chip", "ssd", "40000");
  auto r = read_sensors_report(s.handles);
  ASSERT_NE(part(r, "ane"), nullptr);
  EXPECT_EQ(part(r, "ane")->state, "idle");
  EXPECT_EQ(part(r, "ane")->hottest, std::nullopt);
  EXPECT_EQ(part(r, "ane")->sensors, 0u);
  ASSERT_EQ(r.sensors.size(), 1u);
  EXPECT_EQ(r.sensors[0].group, "ssd");
  // The listed sensor's label is taken from the report itself, so this JSON check does not depend
  // on how labels are made; missing values print as null and degrees print with one decimal.
  EXPECT_EQ(
      sensors_report_json(r),
      R"({"parts":[{"key":"ane","label":"Neural Engine","hottest":null,"average":null,"sensors":0,)"
      R"("warmAt":75.0,"hotAt":95.0,"limit":105.0,"state":"idle"},{"key":"ssd","label":"Storage",)"
      R"("hottest":40.0,"average":40.0,"sensors":1,"warmAt":55.0,"hotAt":70.0,"limit":85.0,"state":"cool"}],)"
      R"("sensors":[{"name":"other chip","label":")" +
          r.sensors[0].label + R"(","group":"ssd","celsius":40.0}]})");
}

TEST(SensorsReport, PlaceholderBesideARealReadingIsNotListed) {
  Sensors s;
  s.chip("ANE MTR", "ane", "30000");
  s.chip("ANE 2", "ane", "41200");
  s.chip("plain", "other", "30005");  // 30.005 without "MTR" is a reading
  // A reading of 1 °C, one of 130 °C and a missing file are each discarded, so no gpu part is made
  // at all.
  s.chip("cold", "gpu", "1000");
  s.chip("boiling", "gpu", "130000");
  s.chip("unreadable", "gpu", nullptr);
  auto r = read_sensors_report(s.handles);
  EXPECT_EQ(part(r, "ane")->state, "cool");
  EXPECT_FLOAT_EQ(*part(r, "ane")->hottest, 41.2f);
  EXPECT_EQ(part(r, "gpu"), nullptr);
  ASSERT_NE(part(r, "other"), nullptr);
  EXPECT_FLOAT_EQ(*part(r, "other")->hottest, 30.005f);
  // Only "ANE 2" and "plain" are listed: the placeholder and the three gpu entries are excluded.
  EXPECT_EQ(r.sensors.size(), 2u);
}

TEST(SensorsReport, StatesAgainstThePartThresholds) {
  // The ssd thresholds are warm at 55 and hot at 70. These cases straddle both, showing that a
  // reading exactly on a threshold already takes the higher state.
  const std::pair<float, const char*> cases[] = {
      {70.0f, "hot"}, {69.9f, "warm"}, {55.0f, "warm"}, {54.9f, "cool"}};
  for (const auto& [celsius, state] : cases) {
    auto parts = summarize_sensor_parts({{"nvme", "SSD", "ssd", celsius}}, {});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].state, state) << celsius;
  }
  auto battery =
      summarize_sensor_parts({{"b1", "", "battery", 36.0f}, {"b2", "", "battery", 40.0f}}, {});
  ASSERT_EQ(battery.size(), 1u);
  EXPECT_EQ(battery[0].hottest, 40.0f);
  EXPECT_EQ(battery[0].average, 38.0f);
  EXPECT_EQ(battery[0].sensors, 2u);
  EXPECT_EQ(battery[0].state, "warm");
}

// Zone sensors are read only while no chip gives a reading; once the chip is added, the zone
// disappears from the list. With no handles at all, both JSON arrays are empty.
TEST(SensorsReport, FallsBackToZonesOnlyWithoutAnyChipReading) {
  Sensors s;
  s.zone("x86_pkg_temp", "soc", "52000");
  auto zones_only = read_sensors_report(s.handles);
  ASSERT_EQ(zones_only.sensors.size(), 1u);
  EXPECT_EQ(zones_only.sensors[0].name, "x86_pkg_temp");
  s.chip("coretemp Package id 0", "cpu-p", "48000");
  auto with_chip = read_sensors_report(s.handles);
  ASSERT_EQ(with_chip.sensors.size(), 1u);
  EXPECT_EQ(with_chip.sensors[0].group, "cpu-p");
  EXPECT_EQ(sensors_report_json(read_sensors_report(SensorHandles{})),
            R"({"parts":[],"sensors":[]})");
}

}  // namespace
}  // namespace brevolin
