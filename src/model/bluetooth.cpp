/*
 * Writes a BluetoothDevice as one JSON object: name, kind and connection state, then its battery,
 * left, right and case percentages, each a number or null when unknown, then its vendor.
 */
#include "model/bluetooth.h"

#include "util/json_writer.h"

namespace brevolin {

void write_bluetooth_device(json::Writer& w, const BluetoothDevice& d) {
  w.begin_object();
  w.field("name", d.name);
  w.field("kind", d.kind);
  w.field("connected", d.connected);
  auto pct = [&](std::string_view key, const std::optional<std::uint8_t>& v) {
    w.key(key);
    if (v)
      w.number(static_cast<unsigned>(*v));
    else
      w.null();
  };
  pct("battery", d.battery);
  pct("left", d.left);
  pct("right", d.right);
  pct("case", d.case_);
  w.field("vendor", d.vendor);
  w.end_object();
}

}  // namespace brevolin
