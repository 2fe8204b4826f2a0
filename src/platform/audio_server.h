// The sound server as the mixer sees it: one connection for the whole program, the devices and
// streams read in one go, and the few changes the mixer makes. Every call gives up after a short
// wait, so a stalled server never holds its caller for long.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevolin {

// A volume of the server's own scale (cubic); this much is the device's or stream's own level.
inline constexpr std::uint32_t kVolumeNorm = 0x10000;

using ChannelVolumes = std::vector<std::uint32_t>;

// A stream: an app playing (to a sink) or listening (from a source).
struct ServerStream {
  std::uint32_t index = 0;
  bool playback = true;      // a sink input; else a source output
  std::int32_t pid = 0;      // application.process.id, 0 when absent or unreadable
  std::string app_id;        // application.id
  std::string app_name;      // application.name
  std::string binary;        // application.process.binary
  std::uint32_t device = 0;  // the sink or source it belongs to
  bool corked = false;
  bool has_volume = false;
  ChannelVolumes volume;
  bool muted = false;
};

struct ServerDevice {
  std::uint32_t index = 0;
  bool output = true;  // a sink; else a source
  std::string name;
  std::string description;
  bool monitor = false;  // a sink's monitor source
  ChannelVolumes volume;
  bool muted = false;
  std::uint32_t sample_rate = 0;
  bool running = false;
  // Properties that tell how it is attached.
  std::string bus;           // device.bus
  std::string form_factor;   // device.form_factor
  std::string device_class;  // device.class
  std::string api;           // device.api
  std::string driver;        // the module that made it ("module-null-sink.c")
};

struct ServerState {
  std::uint32_t cookie = 0;  // differs for every start of the server
  std::string default_sink;
  std::string default_source;
  std::vector<ServerDevice> devices;
  std::vector<ServerStream> streams;
};

enum class ServerReach { Ready, Unreachable, Denied };

struct ServerRead {
  ServerReach reach = ServerReach::Unreachable;
  ServerState state;  // empty unless Ready
};

// Reads everything at once; reconnects first when the connection was lost (at most once a
// second), and never starts a server.
ServerRead read_audio_server();

// Changes; true when the server accepted them.
bool set_stream_volume(std::uint32_t sink_input, const ChannelVolumes& volume);
bool set_stream_mute(std::uint32_t sink_input, bool muted);
bool set_default_device(bool output, const std::string& name);
bool set_device_volume(bool output, std::uint32_t index, const ChannelVolumes& volume);
bool set_device_mute(bool output, std::uint32_t index, bool muted);

}  // namespace brevolin
