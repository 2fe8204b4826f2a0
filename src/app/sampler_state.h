// SamplerState: everything the sampler keeps between ticks, behind AppState's `inner` lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sampler/bluetooth.h"
#include "sampler/frame.h"
#include "sampler/net_rates.h"
#include "sampler/raw_process.h"
#include "store/config.h"

namespace brevolin {

struct SamplerState {
  NetRatesHolder net_rates = std::make_shared<SharedHolder<NetRates>>();
  Config config;
  // Insight id → when it was first seen (ms); its keys are the ids of the latest full sample.
  std::map<std::string, std::uint64_t> insight_first_seen;
  // Replaced together at the end of each full sample.
  std::vector<RawProcess> raw_processes;
  std::map<std::int32_t, std::string> process_groups;
  std::optional<Frame> last_full_frame;
  std::optional<SensorSummary> cached_sensors;
  BluetoothHolder bluetooth_state = std::make_shared<SharedHolder<BluetoothSnapshot>>();

  std::optional<UptimeClock::time_point> last_sample_at;
  std::uint64_t sample_count = 0;
  std::optional<PowerStats> cached_battery;
};

}  // namespace brevolin
