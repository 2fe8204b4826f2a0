// Sorting temperature sensors into parts, their order, labels and the summary.
#include "sampler/sensors.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// Builds a reading from a name, group and temperature, with its second string left empty, so the
// sorting and labelling tests give only what they compare.
SensorReading r(std::string name, std::string group, float c) {
  return {std::move(name), "", std::move(group), c};
}

// Parts are looked up by index and by key, and an unknown key falls back to the label Other
// instead of failing.
TEST(SensorParts, TableAndLabels) {
  ASSERT_EQ(SENSOR_PARTS.size(), 10u);
  EXPECT_EQ(SENSOR_PARTS[5].key, "ssd");
  EXPECT_EQ(SENSOR_PARTS[5].warm_at, 55);
  EXPECT_EQ(SENSOR_PARTS[6].limit, 45);
  EXPECT_EQ(part_label("cpu-p"), "Performance cores");
  EXPECT_EQ(part_label("nope"), "Other");
}

// Only the general name classifier runs here, one case after another, and any name it does not
// recognise, the empty one included, comes out as other.
TEST(ClassifySensorName, GeneralTableInOrder) {
  struct Case {
    const char* name;
    const char* want;
  };
  for (auto [name, want] : std::initializer_list<Case>{
           {"pACC MTR Temp Sensor2", "cpu-p"},
           {"Tp0A", "cpu-p"},
           {"tp0ab", "other"},
           {"eACC MTR Temp Sensor0", "cpu-e"},
           {"GPU MTR Temp Sensor1", "gpu"},
           {"ANE MTR Temp Sensor1", "ane"},
           {"an", "other"},
           {"ISP MTR Temp Sensor5", "isp"},
           {"SOC MTR Temp Sensor0", "soc"},
           {"PMGR SOC Die Temp Sensor0", "soc"},
           {"NAND CH0 temp", "ssd"},
           {"gas gauge battery", "battery"},
           {"PMU tdie1", "power"},
           {"PMU2 tcal", "power"},
           {"", "other"},
           {"k10temp Tdie", "power"},  // why Linux sensors are classified first
       }) {
    EXPECT_EQ(classify_sensor_name(name), want) << name;
  }
}

// The chip name decides most cases and the label decides some, as with nct6798 CPUTIN against
// SYSTIN. The supply flag alone gives battery, even for an unknown chip, and spd5118 gets no part
// at all.
TEST(ClassifyLinuxSensor, KnownDriversFirst) {
  struct Case {
    const char* chip;
    const char* label;
    bool supply;
    std::optional<std::string_view> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"coretemp", "Core 0", false, "cpu-p"}, {"coretemp", "Package id 0", false, "soc"},
           {"k10temp", "Tdie", false, "cpu-p"},    {"k10temp", "Tccd1", false, "cpu-p"},
           {"zenpower", "Tctl", false, "cpu-p"},   {"amdgpu", "junction", false, "gpu"},
           {"nouveau", "", false, "gpu"},          {"nvme", "Composite", false, "ssd"},
           {"drivetemp", "", false, "ssd"},        {"BAT0", "", true, "battery"},
           {"sbs-battery", "", false, "battery"},  {"anything", "", true, "battery"},
           {"acpitz", "", false, "soc"},           {"pch_cannonlake", "", false, "soc"},
           {"nct6798", "CPUTIN", false, "cpu-p"},  {"nct6798", "SYSTIN", false, "power"},
           {"dell_smm", "GPU", false, "gpu"},      {"thinkpad", "", false, "power"},
           {"it8688", "", false, "power"},         {"iwlwifi_1", "", false, "other"},
           {"spd5118", "", false, std::nullopt},
       }) {
    EXPECT_EQ(classify_linux_sensor(c.chip, c.label, c.supply), c.want) << c.chip << " " << c.label;
  }
  // Thermal zones are classified from their type string alone, and an unrecognised type such as
  // INT3400 Thermal lands in other.
  EXPECT_EQ(classify_thermal_zone("x86_pkg_temp"), "cpu-p");
  EXPECT_EQ(classify_thermal_zone("cpu-thermal"), "cpu-p");
  EXPECT_EQ(classify_thermal_zone("acpitz"), "soc");
  EXPECT_EQ(classify_thermal_zone("INT3400 Thermal"), "other");
}

// Labels come from the group and the name together: within power, PMU2 names the second
// controller, PMU the first and tcal the reference.
TEST(LabelSensor, BaseLabels) {
  EXPECT_EQ(label_sensor("power", "PMU2 tdie3"), "Second power controller");
  EXPECT_EQ(label_sensor("power", "PMU tdie1"), "Power controller");
  EXPECT_EQ(label_sensor("power", "PMU tcal"), "Reference");
  EXPECT_EQ(label_sensor("power", "nct6798 SYSTIN"), "Logic board");
  EXPECT_EQ(label_sensor("soc", "PMGR SOC Die Temp"), "Chip die");
  EXPECT_EQ(label_sensor("soc", "coretemp Package id 0"), "Chip");
  EXPECT_EQ(label_sensor("ssd", "nvme Composite"), "Flash storage");
  EXPECT_EQ(label_sensor("battery", "BAT0 temp1"), "Battery sensor");
  EXPECT_EQ(label_sensor("other", "x"), "Sensor");
}

// Order is by group, then by the name's prefix, then by its trailing number compared as a number,
// so Sensor2 sorts before Sensor10.
TEST(SensorOrder, GroupThenPrefixThenNumber) {
  EXPECT_EQ(split_trailing_number("Sensor10"), std::make_pair(std::string_view("Sensor"), 10u));
  EXPECT_EQ(split_trailing_number("Sensor"), std::make_pair(std::string_view("Sensor"), 0u));
  EXPECT_EQ(split_trailing_number("x99999999999").second, 0u);  // past 32 bits
  EXPECT_TRUE(compare_sensor_readings(r("pACC MTR Temp Sensor2", "cpu-p", 1),
                                      r("pACC MTR Temp Sensor10", "cpu-p", 1)));
  // Group decides before name, so cpu-e sorts ahead of cpu-p even though "z" follows "a".
  EXPECT_TRUE(compare_sensor_readings(r("z", "cpu-e", 1), r("a", "cpu-p", 1)));
  EXPECT_TRUE(compare_sensor_readings(r("a", "cpu", 1), r("a", "cpu-p", 1)));
  // Equal name and group compare as not less whatever the temperatures, so temperature plays no
  // part in the order.
  EXPECT_FALSE(compare_sensor_readings(r("a1", "gpu", 1), r("a1", "gpu", 2)));
}

TEST(DedupeAndLabel, RepeatsDroppedAndNumberedLabels) {
  // The two NAND readings 0.03 apart count as a repeat and one is dropped, which leaves five
  // readings sorted cpu-p, gpu, ssd.
  auto out = dedupe_and_label_sensors({r("GPU", "gpu", 50), r("pACC 3", "cpu-p", 60),
                                       r("pACC 1", "cpu-p", 61), r("pACC 2", "cpu-p", 62),
                                       r("NAND", "ssd", 45.00f), r("NAND", "ssd", 45.03f)});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].name, "pACC 1");
  EXPECT_EQ(out[0].label, "P-core 1");
  EXPECT_EQ(out[2].label, "P-core 3");
  EXPECT_EQ(out[3].label, "Graphics");
  EXPECT_EQ(out[4].label, "Flash storage");

  // At 0.10 apart both readings stay, and two readings in one part are numbered from 1 in sorted
  // order.
  auto two = dedupe_and_label_sensors({r("NAND", "ssd", 45.00f), r("NAND", "ssd", 45.10f)});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].label, "Flash storage 1");
  EXPECT_EQ(two[1].label, "Flash storage 2");
  EXPECT_TRUE(dedupe_and_label_sensors({}).empty());
}

TEST(SummarizeSensors, PartsHottestAndCount) {
  auto labelled = dedupe_and_label_sensors({r("core 0", "cpu-p", 60), r("e 0", "cpu-e", 65),
                                            r("soc a", "soc", 40), r("soc b", "soc", 50),
                                            r("bat", "battery", 90), r("gpu", "gpu", 65)});
  // The cpu figure takes 65 from the efficiency core over the performance core's 60, while soc
  // averages 40 and 50 to 45, and the battery's reading still counts toward sensorCount.
  auto s = summarize_sensors(labelled, {FanReading{0, 1200, 0, 5000}});
  EXPECT_EQ(s.cpu, 65);
  EXPECT_EQ(s.gpu, 65);
  EXPECT_EQ(s.soc, 45);
  EXPECT_FALSE(s.ssd);
  EXPECT_EQ(s.battery, 90);
  // Equal temperatures: the later one in sorted order ("gpu" after "cpu-e"); never the battery.
  ASSERT_TRUE(s.hottest);
  EXPECT_EQ(s.hottest->first, "Graphics");
  EXPECT_EQ(s.hottest->second, 65);
  EXPECT_EQ(s.fans.size(), 1u);
  EXPECT_EQ(s.sensorCount, 6u);

  // A battery alone leaves no hottest reading, and no readings with no fans give the default
  // summary.
  auto battery_only = summarize_sensors(dedupe_and_label_sensors({r("bat", "battery", 30)}), {});
  EXPECT_FALSE(battery_only.hottest);
  EXPECT_EQ(summarize_sensors({}, {}), SensorSummary{});
}

}  // namespace
}  // namespace brevolin
