/*
 * Turns the audio server's device list into the page's device records and applies device changes
 * through a set of callbacks. device_id gives sinks and sources separate id ranges. transport_of
 * classifies each device, and list_audio_devices filters and sorts them. apply_device_setting
 * looks a device up by that same id before any write.
 */
#include "audio/audio_devices.h"

#include <algorithm>

#include "audio/volume_math.h"
#include "util/text.h"

namespace brevolin {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

const ServerDevice* find_device(const ServerState& server, std::uint32_t id, bool output) {
  for (const ServerDevice& d : server.devices)
    if (d.output == output && !d.monitor && device_id(d) == id) return &d;
  return nullptr;
}

}  // namespace

std::uint32_t device_id(const ServerDevice& d) {
  // Example: sink index 5 keeps id 5, while source index 5 becomes 0x80000005.
  return d.output ? d.index : (d.index | kSourceIdBit);
}

std::string transport_of(const ServerDevice& d) {
  // The first match wins: a USB device with "hdmi" in its name is classed "usb", because the bus
  // check runs first.
  if (d.bus == "bluetooth" || d.api == "bluez5" || d.api == "bluez") return "bluetooth";
  if (d.bus == "usb") return "usb";
  if (contains(d.name, "hdmi") || contains(d.name, "displayport") ||
      contains(d.name, "iec958-hdmi"))
    return "display";
  if (d.bus == "pci" || d.bus == "platform" || d.bus == "isa" || d.form_factor == "internal")
    return "built-in";
  if (d.driver.starts_with("module-combine-sink")) return "aggregate";
  if (d.driver.starts_with("module-null-") || d.driver.starts_with("module-virtual-") ||
      d.driver.starts_with("module-remap-") || d.device_class == "abstract" ||
      d.device_class == "filter")
    return "virtual";
  return "other";
}

std::vector<AudioDevice> list_audio_devices(const ServerState& server, bool output) {
  const std::string& default_name = output ? server.default_sink : server.default_source;
  std::vector<AudioDevice> out;
  for (const ServerDevice& d : server.devices) {
    if (d.output != output || d.monitor || d.name.starts_with("app.brevolin.")) continue;
    AudioDevice a;
    a.id = device_id(d);
    // The name falls back from description to server name to "Unknown device".
    a.name = !d.description.empty() ? d.description : !d.name.empty() ? d.name : "Unknown device";
    a.transport = transport_of(d);
    // An empty default name matches nothing, so no device is marked default.
    a.is_default = !default_name.empty() && d.name == default_name;
    a.volume = volume_fraction(d.volume);
    a.muted = d.muted;
    // An empty channel list means there is no volume to set.
    a.can_set_volume = !d.volume.empty();
    a.can_mute = true;
    a.sample_rate = d.sample_rate;
    a.in_use = d.running;
    out.push_back(std::move(a));
  }
  // Index sort with names lowercased once: the default comes first, then names case-insensitively
  // ("alpha" before "Beta"); the stable sort keeps server order for equal names.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::string> lowered;
  for (const AudioDevice& a : out) lowered.push_back(to_lower(a.name));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (out[x].is_default != out[y].is_default) return out[x].is_default;
    return lowered[x] < lowered[y];
  });
  std::vector<AudioDevice> sorted;
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

std::optional<std::string> apply_device_setting(const ServerState& server,
                                                const DeviceChange& change,
                                                const DeviceWriter& write) {
  // A make_default of false counts as not asked; with nothing asked there is no lookup and no
  // error.
  const bool asked = change.make_default.value_or(false) || change.volume || change.muted;
  if (!asked) return std::nullopt;
  const ServerDevice* d = find_device(server, change.id, change.output);
  if (!d) return kDeviceRefused;
  bool ok = true;
  // The call comes before && ok, so each write still runs after an earlier one failed.
  if (change.make_default.value_or(false)) ok = write.make_default(change.output, d->name) && ok;
  if (change.volume) {
    // Example: 1.4 is clamped to 1.0 and -0.2 to 0.0 before being spread over the channels.
    const float v = std::clamp(*change.volume, 0.0f, 1.0f);
    ok = write.volume(change.output, d->index, with_fraction(d->volume, v)) && ok;
  }
  if (change.muted) ok = write.mute(change.output, d->index, *change.muted) && ok;
  if (ok) return std::nullopt;
  return kDeviceRefused;
}

}  // namespace brevolin
