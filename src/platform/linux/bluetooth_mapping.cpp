/*
 * Maps what a Bluetooth stack reports about a device onto shared values: a kind word from its
 * minor type and name, a battery percentage parsed from text, a maker name from a vendor id, and
 * an order for device lists. The functions keep no state. The kind tests and the name order both
 * compare case-insensitively through ascii_lower.
 */
#include "platform/bluetooth_devices.h"

#include <algorithm>
#include <charconv>

#include "util/text.h"

namespace brevolin {
namespace {

bool has(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

std::string bluetooth_device_kind(std::string_view minor_type, std::string_view name) {
  const std::string minor = ascii_lower(minor_type);
  const std::string lname = ascii_lower(name);
  // The tests run in this order and the first hit wins, so a minor type holding both "mouse" and
  // "keyboard" is a mouse. The name is lowercased too, so "My Buds" matches "buds".
  if (has(minor, "mouse")) return "mouse";
  if (has(minor, "keyboard")) return "keyboard";
  if (has(minor, "trackpad") || has(lname, "trackpad")) return "trackpad";
  if (has(minor, "headphone") || has(minor, "headset") || has(lname, "airpods") ||
      has(lname, "buds"))
    return "headphones";
  if (has(minor, "speaker")) return "speaker";
  if (has(minor, "phone") || has(lname, "iphone")) return "phone";
  if (has(lname, "watch")) return "watch";
  if (has(lname, "ipad")) return "tablet";
  return "other";
}

// Trailing '%' signs go first, then surrounding spaces, then one leading '+'. So " +87 %%" becomes
// "87" and gives 87. Text that from_chars does not consume whole, such as "8.5" or "-5", gives
// none.
std::optional<std::uint8_t> parse_battery_percent(std::string_view text) {
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  text = trim_ascii_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

// Only six-character ids are looked up, in the form "0x" plus four upper-case hex digits.
// Lower-case digits match nothing.
std::optional<std::string> bluetooth_vendor(std::string_view id) {
  if (id.size() != 6) return std::nullopt;
  if (id == "0x004C") return "Apple";
  if (id == "0x046D") return "Logitech";
  if (id == "0x045E") return "Microsoft";
  if (id == "0x054C") return "Sony";
  if (id == "0x0171") return "Amazon";
  return std::nullopt;
}

// Connected devices sort first. Next come those with battery or left set. Within each group the
// order is by lowercased name.
bool compare_bluetooth_devices(const BluetoothDevice& a, const BluetoothDevice& b) {
  if (a.connected != b.connected) return a.connected;
  bool ra = a.battery || a.left;
  bool rb = b.battery || b.left;
  if (ra != rb) return ra;
  return ascii_lower(a.name) < ascii_lower(b.name);
}

void sort_bluetooth_devices(std::vector<BluetoothDevice>& devices) {
  // stable_sort keeps the incoming order of devices whose lowercased names tie.
  std::stable_sort(devices.begin(), devices.end(), compare_bluetooth_devices);
}

}  // namespace brevolin
