/*
 * Sorts sensors into part groups by chip, label, product name or zone type. It then turns a list
 * of readings into the deduplicated, labelled list and the per-part summary. Each classifier
 * returns the first group whose test matches, so the order of the tests settles names that match
 * more than one. The groups are keys of SENSOR_PARTS, and part_label maps them to display names.
 */
#include "sampler/sensors.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "util/text.h"

namespace brevolin {

namespace {

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}
bool starts(std::string_view s, std::string_view part) { return s.substr(0, part.size()) == part; }

}  // namespace

// A key not found in the table shows as "Other".
std::string_view part_label(std::string_view key) {
  for (const SensorPart& p : SENSOR_PARTS) {
    if (p.key == key) return p.label;
  }
  return "Other";
}

std::string_view classify_sensor_name(std::string_view product_name) {
  const std::string n = ascii_lower(product_name);
  // Any four-character name starting with "tp" counts as a performance core, e.g. "Tp09".
  if (contains(n, "pacc") || (n.size() == 4 && starts(n, "tp"))) return "cpu-p";
  if (contains(n, "eacc")) return "cpu-e";
  if (contains(n, "gpu")) return "gpu";
  if (starts(n, "ane")) return "ane";
  if (starts(n, "isp")) return "isp";
  if (contains(n, "soc") || contains(n, "pmgr")) return "soc";
  if (contains(n, "nand") || contains(n, "ssd")) return "ssd";
  if (contains(n, "battery") || contains(n, "gas gauge")) return "battery";
  if (contains(n, "tdie") || contains(n, "tdev") || contains(n, "tcal")) return "power";
  return "other";
}

std::optional<std::string_view> classify_linux_sensor(std::string_view chip, std::string_view label,
                                                      bool power_supply) {
  const std::string c = ascii_lower(chip);
  const std::string l = ascii_lower(label);
  // A power-supply source is a battery whatever its chip is called.
  if (power_supply || starts(c, "bat") || contains(c, "battery")) return "battery";
  if (c == "coretemp") return starts(l, "core") ? "cpu-p" : "soc";  // "Package id 0" is the die
  if (c == "k10temp" || c == "zenpower" || c == "cpu_thermal" || c == "cpu-thermal") return "cpu-p";
  if (c == "amdgpu" || c == "radeon" || c == "nouveau" || c == "i915" || c == "xe") return "gpu";
  if (c == "nvme" || c == "drivetemp") return "ssd";
  if (c == "acpitz" || starts(c, "pch_")) return "soc";
  // Board chips: a label naming the CPU or GPU goes to that part, and the rest go to "power",
  // which read_sensors skips.
  if (c == "thinkpad" || c == "dell_smm" || starts(c, "nct") || starts(c, "it8") ||
      starts(c, "f71") || starts(c, "asus")) {
    // Board chips name some inputs after what they watch.
    if (contains(l, "cpu")) return "cpu-p";
    if (contains(l, "gpu")) return "gpu";
    return "power";
  }
  // Wireless chips go to "other", which read_sensors also skips; nullopt leaves the choice to
  // classify_sensor_name.
  if (starts(c, "iwlwifi") || starts(c, "ath") || starts(c, "mt7") || starts(c, "rtw"))
    return "other";
  return std::nullopt;
}

std::string_view classify_thermal_zone(std::string_view type) {
  const std::string t = ascii_lower(type);
  // The package temperature and any zone that mentions cpu count as performance cores.
  if (t == "x86_pkg_temp" || contains(t, "cpu")) return "cpu-p";
  if (t == "acpitz") return "soc";
  if (contains(t, "gpu")) return "gpu";
  if (contains(t, "nvme")) return "ssd";
  if (contains(t, "bat")) return "battery";
  return "other";
}

std::string_view label_sensor(std::string_view group, std::string_view name) {
  const std::string n = ascii_lower(name);
  if (group == "cpu-p") return "P-core";
  if (group == "cpu-e") return "E-core";
  if (group == "gpu") return "Graphics";
  if (group == "ane") return "Neural Engine";
  if (group == "isp") return "Camera processor";
  if (group == "soc") return contains(n, "die") ? "Chip die" : "Chip";
  if (group == "ssd") return "Flash storage";
  if (group == "battery") return "Battery sensor";
  // Power sensors are told apart by name; "tdie" with a "pmu2" prefix is tested first, so it does
  // not fall into the plain power-controller case.
  if (group == "power") {
    if (contains(n, "tdie") && starts(n, "pmu2")) return "Second power controller";
    if (contains(n, "tdie")) return "Power controller";
    if (contains(n, "tcal")) return "Reference";
    return "Logic board";
  }
  return "Sensor";
}

// Peels the trailing digits off a name, e.g. "Core 12" gives ("Core ", 12); a digit run too large
// for 32 bits still splits the name but gives 0.
std::pair<std::string_view, std::uint32_t> split_trailing_number(std::string_view name) {
  std::size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  std::string_view digits = name.substr(i);
  std::uint32_t n = 0;
  if (!digits.empty()) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || end != digits.data() + digits.size()) n = 0;
  }
  return {name.substr(0, i), n};
}

// Orders by group, then by name prefix, then by the trailing number taken as a number, so "Core 9"
// sorts before "Core 10".
bool compare_sensor_readings(const SensorReading& a, const SensorReading& b) {
  if (a.group != b.group) return a.group < b.group;
  auto [pa, na] = split_trailing_number(a.name);
  auto [pb, nb] = split_trailing_number(b.name);
  if (pa != pb) return pa < pb;
  return na < nb;
}

std::vector<SensorReading> dedupe_and_label_sensors(std::vector<SensorReading> readings) {
  // A duplicate is caught only when the stable sort leaves it next to its twin; a repeat of the
  // previous kept name within 0.05 °C is dropped.
  std::stable_sort(readings.begin(), readings.end(), compare_sensor_readings);
  std::vector<SensorReading> kept;
  kept.reserve(readings.size());
  for (auto& r : readings) {
    if (!kept.empty() && kept.back().name == r.name &&
        std::fabs(kept.back().celsius - r.celsius) < 0.05f)
      continue;
    kept.push_back(std::move(r));
  }
  struct Pair {
    std::string_view group, base;
    std::uint32_t count;
  };
  // The views in pairs and bases point into the strings of kept and into the label literals; kept
  // is not resized after this point, so the views stay valid.
  std::vector<Pair> pairs;
  std::vector<std::string_view> bases;
  bases.reserve(kept.size());
  for (auto& r : kept) {
    std::string_view base = label_sensor(r.group, r.name);
    bases.push_back(base);
    auto it = std::find_if(pairs.begin(), pairs.end(),
                           [&](const Pair& p) { return p.group == r.group && p.base == base; });
    if (it == pairs.end()) {
      pairs.push_back({r.group, base, 0});
      it = pairs.end() - 1;
    }
    ++it->count;
    // Readings are numbered within their (group, base) in sorted order, e.g. two GPU readings
    // become "Graphics 1" and "Graphics 2".
    r.label = std::string(base) + " " + std::to_string(it->count);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) {
      return p.group == kept[i].group && p.base == bases[i];
    });
    // A base used only once loses its number, so a lone SSD reading is just "Flash storage".
    if (it->count == 1) kept[i].label = std::string(bases[i]);
  }
  return kept;
}

std::optional<float> average_part_reading(const std::vector<SensorReading>& readings,
                                          std::string_view group) {
  float sum = 0;
  std::uint32_t n = 0;
  for (const auto& r : readings) {
    if (r.group != group) continue;
    sum += r.celsius;
    ++n;
  }
  // A group with no readings gives no value rather than 0.
  if (n == 0) return std::nullopt;
  return sum / static_cast<float>(n);
}

SensorSummary summarize_sensors(const std::vector<SensorReading>& labelled,
                                std::vector<FanReading> fans) {
  SensorSummary s;
  auto highest = [&](std::initializer_list<std::string_view> groups) {
    std::optional<float> best;
    for (const auto& r : labelled) {
      if (std::find(groups.begin(), groups.end(), r.group) == groups.end()) continue;
      if (!best || r.celsius > *best) best = r.celsius;
    }
    return best;
  };
  // CPU, GPU and SSD report their hottest reading, while soc and battery report the mean.
  s.cpu = highest({"cpu-p", "cpu-e"});
  s.gpu = highest({"gpu"});
  s.ssd = highest({"ssd"});
  s.soc = average_part_reading(labelled, "soc");
  s.battery = average_part_reading(labelled, "battery");
  const SensorReading* hottest = nullptr;
  for (const auto& r : labelled) {
    // The battery is left out of the search for the hottest part.
    if (r.group == "battery") continue;
    if (!hottest || r.celsius >= hottest->celsius) hottest = &r;  // ties: the later one
  }
  if (hottest)
    s.hottest = std::make_pair(std::string(part_label(hottest->group)), hottest->celsius);
  s.fans = std::move(fans);
  // Counts the labelled readings left after deduplication.
  s.sensorCount = labelled.size();
  return s;
}

}  // namespace brevolin
