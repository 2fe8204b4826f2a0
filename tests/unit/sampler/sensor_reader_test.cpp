// Temperature sensors and fans found and read on the fixture machines.
#include "sampler/sensor_reader.h"

#include <gtest/gtest.h>

#include "../platform/fixture_roots.h"

namespace brevolin {
namespace {

using testing::fixture_roots;

TEST(OpenSensors, LaptopSortedIntoParts) {
  SensorHandles h = open_sensors(fixture_roots("laptop"));
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& s : h.sensors) got.emplace_back(s.name, s.group);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"acpitz temp1", "soc"},
                     {"nvme Composite", "ssd"},
                     {"nvme Sensor 1", "ssd"},
                     {"nvme Sensor 2", "ssd"},
                     {"coretemp Package id 0", "soc"},
                     {"coretemp Core 0", "cpu-p"},
                     {"coretemp Core 4", "cpu-p"},
                     {"coretemp Core 8", "cpu-p"},
                     {"coretemp Core 9", "cpu-p"},
                     {"dell_smm CPU", "cpu-p"},
                     {"dell_smm Ambient", "power"},
                     {"iwlwifi_1 temp1", "other"},
                 }));
  EXPECT_EQ(h.zone_sensors.size(), 2u);
  EXPECT_EQ(h.fans.size(), 1u);
}

TEST(ReadSensors, LaptopSummary) {
  SensorSummary s = read_sensors(open_sensors(fixture_roots("laptop")));
  EXPECT_EQ(s.cpu, 63);
  EXPECT_FALSE(s.gpu);
  EXPECT_EQ(s.ssd, 44.85f);
  EXPECT_EQ(s.soc, (50.0f + 63.0f) / 2);
  EXPECT_FALSE(s.battery);
  ASSERT_TRUE(s.hottest);
  EXPECT_EQ(s.hottest->first, "Chip");  // package at 63 sorts after the cores at 63
  EXPECT_EQ(s.hottest->second, 63);
  // Power and other inputs are left out; the NVMe repeats its composite as "Sensor 1" under
  // another name, so both stay.
  EXPECT_EQ(s.sensorCount, 10u);
  ASSERT_EQ(s.fans.size(), 1u);
  EXPECT_EQ(s.fans[0], (FanReading{0, 2912, 0, 5800}));
}

TEST(ReadSensors, DesktopSummary) {
  SensorSummary s = read_sensors(open_sensors(fixture_roots("desktop")));
  EXPECT_EQ(s.cpu, 71.25f);
  EXPECT_EQ(s.gpu, 64);
  EXPECT_EQ(s.ssd, 41.85f);
  EXPECT_FALSE(s.soc);
  ASSERT_TRUE(s.hottest);
  EXPECT_EQ(s.hottest->first, "Performance cores");
  // Tctl, Tccd1, CPUTIN, edge, junction, mem, Composite; SYSTIN is board (power), AUXTIN0's
  // 127 °C is in range but board as well.
  EXPECT_EQ(s.sensorCount, 7u);
  ASSERT_EQ(s.fans.size(), 3u);
  EXPECT_EQ(s.fans[0], (FanReading{0, 0, 0, 3300}));
  EXPECT_EQ(s.fans[1], (FanReading{1, 812, 200, 0}));
  EXPECT_EQ(s.fans[2], (FanReading{2, 1045, 0, 0}));
}

TEST(ReadSensors, VmHasTheEmptySummary) {
  SensorHandles h = open_sensors(fixture_roots("vm"));
  EXPECT_TRUE(h.sensors.empty());
  EXPECT_TRUE(h.fans.empty());
  EXPECT_EQ(read_sensors(h), SensorSummary{});
}

TEST(ReadSensors, ZonesStandInAndBadValuesDrop) {
  const testing::ScratchTree tree("sensor_reader");
  auto put = [&](const std::string& rel, const std::string& text) { tree.put(rel, text); };
  put("class/hwmon/hwmon0/name", "k10temp\n");
  put("class/hwmon/hwmon0/temp1_input", "131000\n");  // out of range
  put("class/hwmon/hwmon0/temp2_input", "500\n");     // out of range
  put("class/hwmon/hwmon0/temp3_input", "N/A\n");     // unreadable
  put("class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
  put("class/thermal/thermal_zone0/temp", "58000\n");
  put("class/thermal/thermal_zone1/type", "INT3400 Thermal\n");
  put("class/thermal/thermal_zone1/temp", "20000\n");
  for (int n = 1; n <= 10; ++n)
    put("class/hwmon/hwmon1/fan" + std::to_string(n) + "_input", n == 4 ? "x" : "1000");
  put("class/hwmon/hwmon1/name", "nct6775\n");
  Roots roots;
  roots.sys = tree.str();
  SensorHandles h = open_sensors(roots);
  SensorSummary s = read_sensors(h);
  EXPECT_EQ(s.cpu, 58);
  EXPECT_EQ(s.sensorCount, 1u);
  // Eight fans looked at; the fourth (index 3) cannot be read.
  ASSERT_EQ(s.fans.size(), 7u);
  EXPECT_EQ(s.fans[3].index, 4u);
  EXPECT_TRUE(read_smc_temperatures(h, 1).empty());
}

TEST(ReadSensorsCached, EveryThirdSample) {
  const testing::ScratchTree tree("sensor_cache");
  tree.put("class/hwmon/hwmon0/name", "coretemp\n");
  tree.put("class/hwmon/hwmon0/temp1_label", "Core 0\n");
  auto set = [&](int t) { tree.put("class/hwmon/hwmon0/temp1_input", std::to_string(t) + "\n"); };
  set(40000);
  Roots roots;
  roots.sys = tree.str();
  SensorHandles h = open_sensors(roots);
  std::optional<SensorSummary> cache;
  std::vector<float> seen;
  for (std::uint64_t count = 1; count <= 6; ++count) {
    set(40000 + static_cast<int>(count) * 1000);
    seen.push_back(read_sensors_cached(h, cache, count).cpu.value_or(-1));
  }
  // Read at 1, repeated at 2, read at 3, repeated at 4 and 5, read at 6.
  EXPECT_EQ(seen, (std::vector<float>{41, 41, 43, 43, 43, 46}));
}

}  // namespace
}  // namespace brevolin
