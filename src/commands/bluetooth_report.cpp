/*
 * Answers the Bluetooth report from a shared holder, refreshing it on demand, and writes a
 * snapshot as JSON.
 */
#include "commands/bluetooth_report.h"

#include "util/json_writer.h"

namespace brevolin {

BluetoothSnapshot bluetooth_report(const BluetoothHolder& holder, bool refresh,
                                   const std::function<BluetoothSnapshot()>& query) {
  // Without a holder the answer is an empty snapshot, and refresh is ignored.
  if (!holder) return {};
  if (!refresh) return holder->copy();
  BluetoothSnapshot fresh = query();
  holder->replace(fresh);
  return fresh;
}

std::string bluetooth_report_json(const BluetoothSnapshot& snapshot) {
  json::Writer w;
  w.begin_object();
  w.field("powered", snapshot.powered);
  w.key("devices");
  w.begin_array();
  for (const BluetoothDevice& d : snapshot.devices) write_bluetooth_device(w, d);
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace brevolin
