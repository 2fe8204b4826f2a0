// Any bytes through every parser of /proc and /sys text and the sensor-name rules: none may
// crash, read out of bounds or overflow, whatever a kernel, a driver or a broken file system
// hands over.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/cpuinfo.h"
#include "platform/linux/cpulist.h"
#include "platform/linux/diskstats.h"
#include "platform/linux/env_file.h"
#include "platform/linux/loadavg.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/memory_probe.h"
#include "platform/linux/net_dev.h"
#include "platform/linux/pressure.h"
#include "platform/linux/proc_stat.h"
#include "platform/linux/sysfs_file.h"
#include "sampler/sensors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevolin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)parse_proc_stat(text);
  MemInfo m = parse_meminfo(text);
  MemoryPsi psi = parse_memory_psi(text);
  MemoryStats s = memory_stats_from(m, parse_zram_mm_stat(text).value_or(0), psi);
  if (s.free > s.total || s.pressurePct < 0 || s.pressurePct > 100) std::abort();
  (void)parse_loadavg(text);
  (void)parse_diskstats(text);
  (void)parse_net_dev(text);
  (void)parse_cpuinfo_model_name(text);
  (void)env_file_value(text, "NAME");
  (void)parse_cpulist_count(text);
  (void)linux_fs::parse_i64(text);

  // The same bytes as a sensor's product name.
  std::string_view group = classify_sensor_name(text);
  (void)classify_linux_sensor(text, text, false);
  (void)classify_thermal_zone(text);
  (void)label_sensor(group, text);
  (void)split_trailing_number(text);
  auto labelled = dedupe_and_label_sensors({{std::string(text), "", std::string(group), 40.0f},
                                            {std::string(text), "", std::string(group), 40.01f},
                                            {"x", "", std::string(group), 41.0f}});
  if (labelled.size() != 2 && !(text == "x" && labelled.size() == 1)) std::abort();
  (void)summarize_sensors(labelled, {});
  return 0;
}
