// SamplerState: everything the sampler keeps between ticks, behind AppState's `inner` lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "model/raw_process.h"
#include "platform/accounts.h"
#include "platform/desktop_apps.h"
#include "platform/machine_probes.h"
#include "platform/platform_facts.h"
#include "platform/roots.h"
#include "platform/tcp_sockets.h"
#include "sampler/bluetooth_holder.h"
#include "sampler/nettop_rates.h"
#include "sampler/process_table.h"
#include "sampler/sensor_reader.h"
#include "store/config_rules.h"
#include "store/history.h"
#include "store/unreadable_stores.h"

namespace brevolin {

struct SamplerState {
  ProcessSamplerState process_sampler;
  std::vector<CoreTicks> cpu_ticks;
  NetRatesHolder net_rates = std::make_shared<SharedHolder<NetRates>>();
  HistoryStore history_store;
  // Store files that could not be read at start; every frame says where they are. Made with the
  // state and never replaced, so the stores' writers outside `inner` keep a pointer to it.
  UnreadableStoresHolder unreadable_stores = std::make_shared<UnreadableStores>();
  Config config;
  // Insight id → when it was first seen (ms); its keys are the ids of the latest full sample.
  std::unordered_map<std::string, std::uint64_t> insight_first_seen;
  // Replaced together at the end of each full sample.
  std::vector<RawProcess> raw_processes;
  std::unordered_map<std::int32_t, std::string> process_groups;
  std::optional<Frame> last_full_frame;
  SensorHandles sensor_handles;
  std::optional<SensorSummary> cached_sensors;
  BluetoothHolder bluetooth_state = std::make_shared<SharedHolder<BluetoothSnapshot>>();

  DiskBaseline disk_baseline;
  NetBaseline net_baseline;
  std::optional<UptimeClock::time_point> last_sample_at;
  std::optional<double> planned_secs;                  // the wait planned after the sample before
  std::optional<UptimeClock::time_point> cpu_read_at;  // when `cpu_ticks` were read
  std::uint64_t sample_count = 0;
  std::optional<PowerStats> cached_battery;
  PciNames pci_names;  // graphics cards' names, looked up once
  // Where the probes read the machine (fixture trees in tests).
  Roots roots = Roots::system();
  PlatformFacts platform_facts;  // read at start-up
  DesktopAppsCache desktop_apps;
  ListenerCache listeners;  // the listening sockets' holders and connections, between samples
  // Made with the state and never replaced: the names are looked up on the cache's own worker.
  AccountNameCacheHolder account_names = std::make_shared<AccountNameCache>(
      account_name, std::chrono::steady_clock::now, AccountNameCache::Worker::own);
};

}  // namespace brevolin
