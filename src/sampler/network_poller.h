// The poller thread that keeps per-process network rates and Bluetooth devices fresh, so that
// no sample waits for them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "sampler/bluetooth_holder.h"
#include "sampler/nettop_rates.h"

namespace brevolin {

struct NetworkPollerDeps {
  std::function<std::optional<NetRates>(NettopCounters&)> read_rates;
  std::function<BluetoothSnapshot()> read_bluetooth;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Returns false to end the loop (tests); the program's poller never stops.
  std::function<bool(std::uint64_t pass)> keep_going;
};

NetworkPollerDeps default_network_poller_deps();

// One pass: rates every time (kept on failure), Bluetooth on even passes (always replaced).
void network_poller_pass(std::uint64_t pass, NettopCounters& counters, const NetRatesHolder& rates,
                         const BluetoothHolder& bluetooth, const NetworkPollerDeps& deps);

// Body of the poller thread; the caller takes the two holder references under `inner` first.
void network_poller_loop(NetRatesHolder rates, BluetoothHolder bluetooth,
                         const NetworkPollerDeps& deps = default_network_poller_deps());

}  // namespace brevolin
