/*
 * Tests how bluetooth_report uses a shared holder of snapshots. A call with the refresh flag false
 * answers from the holder without calling the query. A call with true runs the query and stores
 * its result for later reads. bluetooth_report_json renders an empty holder, or one refreshed with
 * a default BluetoothSnapshot, as null power and no devices.
 */
#include "commands/bluetooth_report.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// One powered adapter with one connected headset that reports left, right and case levels but no
// single battery level, so the JSON shows "battery":null beside the three numbers.
BluetoothSnapshot earbuds() {
  BluetoothSnapshot s;
  s.powered = true;
  BluetoothDevice d;
  d.name = "Buds";
  d.kind = "headphones";
  d.connected = true;
  d.left = 80;
  d.right = 75;
  d.case_ = 40;
  s.devices.push_back(d);
  return s;
}

TEST(BluetoothReport, BeforeAnyPassAnswersUnknownAndEmpty) {
  auto holder = std::make_shared<SharedHolder<BluetoothSnapshot>>();
  int queries = 0;
  // With refresh false the query must not run; the counter checks at the end that it was never
  // called.
  auto snap = bluetooth_report(holder, false, [&] {
    ++queries;
    return earbuds();
  });
  EXPECT_EQ(bluetooth_report_json(snap), R"({"powered":null,"devices":[]})");
  EXPECT_EQ(queries, 0);
}

TEST(BluetoothReport, RefreshStoresWhatLaterReadsAnswer) {
  auto holder = std::make_shared<SharedHolder<BluetoothSnapshot>>();
  const std::string first = bluetooth_report_json(bluetooth_report(holder, true, earbuds));
  EXPECT_EQ(first,
            R"({"powered":true,"devices":[{"name":"Buds","kind":"headphones","connected":true,)"
            R"("battery":null,"left":80,"right":75,"case":40,"vendor":null}]})");
  // A read with a null query answers exactly what the earlier refresh stored.
  EXPECT_EQ(bluetooth_report_json(bluetooth_report(holder, false, nullptr)), first);
}

TEST(BluetoothReport, FailedRefreshEmptiesTheHolder) {
  auto holder = std::make_shared<SharedHolder<BluetoothSnapshot>>(earbuds());
  bluetooth_report(holder, true, [] { return BluetoothSnapshot{}; });
  EXPECT_EQ(bluetooth_report_json(bluetooth_report(holder, false, nullptr)),
            R"({"powered":null,"devices":[]})");
}

}  // namespace
}  // namespace brevolin
