/*
 * Builds the poller's real dependencies and runs its loop. Each pass tries to refresh the
 * network-rate holder and, on every other pass, the Bluetooth holder, then sleeps 30 seconds. The
 * counters belong to the loop and carry over between passes, so each rate is measured from the
 * previous reading.
 */
#include "sampler/network_poller.h"

#include <thread>

#include "platform/bluetooth_devices.h"

namespace brevolin {

NetworkPollerDeps default_network_poller_deps() {
  NetworkPollerDeps d;
  d.read_rates = [](NettopCounters& c) { return read_nettop_rates(c); };
  d.read_bluetooth = [] { return read_bluetooth_devices(); };
  d.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  d.keep_going = [](std::uint64_t) { return true; };
  return d;
}

void network_poller_pass(std::uint64_t pass, NettopCounters& counters, const NetRatesHolder& rates,
                         const BluetoothHolder& bluetooth, const NetworkPollerDeps& deps) {
  if (auto fresh = deps.read_rates(counters)) rates->replace(std::move(*fresh));
  // A failed query replaces the list too: stale accessories would look connected forever.
  if (pass % 2 == 0) bluetooth->replace(deps.read_bluetooth());
}

void network_poller_loop(NetRatesHolder rates, BluetoothHolder bluetooth,
                         const NetworkPollerDeps& deps) {
  NettopCounters counters;
  // Pass 0 is even, so Bluetooth is read on the very first pass and after that about every 60
  // seconds.
  for (std::uint64_t pass = 0; deps.keep_going(pass); ++pass) {
    network_poller_pass(pass, counters, rates, bluetooth, deps);
    deps.sleep(std::chrono::seconds(30));
  }
}

}  // namespace brevolin
