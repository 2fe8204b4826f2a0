// The server's sinks and sources as the page's output and input devices, and changing them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/audio.h"
#include "platform/audio_server.h"

namespace brevolin {

// Sinks and sources are numbered apart by the server; a source's id carries this bit so one id
// never names both.
inline constexpr std::uint32_t kSourceIdBit = 0x80000000u;

std::uint32_t device_id(const ServerDevice& d);
std::string transport_of(const ServerDevice& d);

// Outputs or inputs: monitors and our own devices left out, the default first, then by name.
std::vector<AudioDevice> list_audio_devices(const ServerState& server, bool output);

struct DeviceWriter {
  std::function<bool(bool output, const std::string& name)> make_default;
  std::function<bool(bool output, std::uint32_t index, const ChannelVolumes&)> volume;
  std::function<bool(bool output, std::uint32_t index, bool)> mute;
};

struct DeviceChange {
  std::uint32_t id = 0;
  bool output = true;
  std::optional<bool> make_default;
  std::optional<float> volume;
  std::optional<bool> muted;
};

inline constexpr const char* kDeviceRefused = "That device didn't accept the change";

// Tries every step asked for, even after one failed; none when all that was asked succeeded.
std::optional<std::string> apply_device_setting(const ServerState& server,
                                                const DeviceChange& change,
                                                const DeviceWriter& write);

}  // namespace brevolin
