/*
 * Drives network_poller_loop with fake readers, sleep and keep_going to check its rules. Rates are
 * read on every pass, while Bluetooth is read only on even passes. A failed rates read keeps the
 * previous rates, and an empty Bluetooth result replaces the stored device list. keep_going
 * records the pass number, which the readers use to vary their results.
 */
#include "sampler/network_poller.h"

#include <gtest/gtest.h>

#include <vector>

namespace brevolin {
namespace {

TEST(NetworkPoller, CadenceAndFailureRules) {
  auto rates = std::make_shared<SharedHolder<NetRates>>();
  auto bt = std::make_shared<SharedHolder<BluetoothSnapshot>>();
  std::vector<std::uint64_t> bluetooth_passes;
  std::vector<std::chrono::milliseconds> sleeps;
  std::uint64_t pass_seen = 0;

  NetworkPollerDeps deps;
  // Each pass stores its own number as the rate for id 1. At pass 2 the holder must still show
  // pass 1's value.
  deps.read_rates = [&](NettopCounters&) -> std::optional<NetRates> {
    // Pass 2 fails: the holder must keep pass 1's rates.
    if (pass_seen == 2) return std::nullopt;
    NetRates r;
    r.rates[1] = {static_cast<double>(pass_seen), 0};
    return r;
  };
  deps.read_bluetooth = [&] {
    bluetooth_passes.push_back(pass_seen);
    BluetoothSnapshot s;
    if (pass_seen == 0) s.devices.push_back({"Mouse", "mouse", true});  // later queries fail
    return s;
  };
  deps.sleep = [&](std::chrono::milliseconds ms) { sleeps.push_back(ms); };
  // The pass 3 check can only pass if pass 2's nullopt was ignored rather than stored.
  deps.keep_going = [&](std::uint64_t pass) {
    pass_seen = pass;
    if (pass == 2) {
      EXPECT_EQ(rates->copy().rates.at(1).first, 1.0);
      EXPECT_EQ(bt->copy().devices.size(), 1u) << "odd passes leave Bluetooth alone";
    }
    if (pass == 3) {
      EXPECT_EQ(rates->copy().rates.at(1).first, 1.0) << "a failed read keeps the old rates";
    }
    return pass < 5;
  };
  network_poller_loop(rates, bt, deps);

  // Bluetooth passes 0, 2 and 4 ran; passes 1 and 3 skipped it.
  EXPECT_EQ(bluetooth_passes, (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_TRUE(bt->copy().devices.empty()) << "a failed query empties the list";
  // Five passes, each followed by a 30-second sleep.
  ASSERT_EQ(sleeps.size(), 5u);
  for (auto s : sleeps) EXPECT_EQ(s, std::chrono::milliseconds(30000));
}

}  // namespace
}  // namespace brevolin
