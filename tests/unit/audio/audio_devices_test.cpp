/*
 * Checks how devices from a server snapshot are classified, listed and changed. ServerState
 * carries the devices plus the default sink and source names. transport_of labels one device, and
 * list_audio_devices turns the snapshot into one direction's entries. apply_device_setting pushes
 * a requested change through a DeviceWriter made of three callbacks (default, volume, mute), and
 * the test writers record each call so both the order and the arguments can be checked.
 */
#include "audio/audio_devices.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

constexpr std::uint32_t N = kVolumeNorm;

// Every device gets unequal channel volumes, half and a quarter of kVolumeNorm, so the tests can
// see that a reported level follows the loudest channel and that a new level keeps the balance
// between channels.
ServerDevice device(std::uint32_t index, bool output, std::string name, std::string description) {
  ServerDevice d;
  d.index = index;
  d.output = output;
  d.name = std::move(name);
  d.description = std::move(description);
  d.volume = {N / 2, N / 4};
  return d;
}

// Each case fills only some of the fields, so the expectations show which facts alone decide: a
// bus or an api naming bluetooth, a usb bus, an hdmi or analog device name on a pci bus, an
// internal form factor, or the server module file in driver when there are no hardware facts.
TEST(AudioDevices, Transport) {
  struct Case {
    const char* bus;
    const char* form_factor;
    const char* api;
    const char* name;
    const char* driver;
    const char* expected;
  } cases[] = {
      {"bluetooth", "", "", "bluez_sink.00", "", "bluetooth"},
      {"", "", "bluez5", "x", "", "bluetooth"},
      {"usb", "", "alsa", "alsa_output.usb-x", "", "usb"},
      {"pci", "", "alsa", "alsa_output.pci-0000_00_1f.3.hdmi-stereo", "", "display"},
      {"pci", "", "alsa", "alsa_output.pci-0000_00_1f.3.analog-stereo", "", "built-in"},
      {"", "internal", "", "x", "", "built-in"},
      {"", "", "", "one", "module-null-sink.c", "virtual"},
      {"", "", "", "both", "module-combine-sink.c", "aggregate"},
      {"", "", "", "x", "module-tunnel-sink.c", "other"},
  };
  for (const Case& c : cases) {
    ServerDevice d = device(0, true, c.name, "");
    d.bus = c.bus;
    d.form_factor = c.form_factor;
    d.api = c.api;
    d.driver = c.driver;
    EXPECT_EQ(transport_of(d), c.expected) << c.name;
  }
}

// The output named app.brevolin.x and the monitor input are left out of the lists, and the default
// device of each direction comes first.
TEST(AudioDevices, ListsByDirectionDefaultFirst) {
  ServerState s;
  s.default_sink = "zeta";
  s.default_source = "mic";
  s.devices = {device(0, true, "alpha", "Alpha"),
               device(1, true, "zeta", "Zeta"),
               device(2, true, "app.brevolin.x", "Ours"),
               device(0, false, "alpha.monitor", "Monitor of Alpha"),
               device(1, false, "mic", ""),
               device(2, false, "beta", "beta")};
  s.devices[3].monitor = true;
  s.devices[0].running = true;
  // Only alpha and zeta remain of the three outputs, with zeta first because it is the default
  // sink.
  const auto outs = list_audio_devices(s, true);
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[0].name, "Zeta");
  EXPECT_TRUE(outs[0].is_default);
  EXPECT_EQ(outs[1].id, 0u);
  EXPECT_TRUE(outs[1].in_use);
  // Channels at N/2 and N/4 give 0.5, not their mean of 0.375.
  EXPECT_FLOAT_EQ(*outs[1].volume, 0.5f);  // the loudest channel
  const auto ins = list_audio_devices(s, false);
  ASSERT_EQ(ins.size(), 2u);
  EXPECT_EQ(ins[0].name, "mic");  // no description: its name
  // Input ids carry kSourceIdBit, so mic at index 1 does not share an id with an output at index
  // 1.
  EXPECT_EQ(ins[0].id, 1u | kSourceIdBit);
  EXPECT_EQ(ins[1].name, "beta");
}

// Traced against the final call list: the first setting only sets the default sink, and the second
// asks for nothing and makes no call. The third reaches mic through the source bit; 1.3 acts as
// full level, so channels N/2 and N/4 become 65536 and 32768, and then mic is unmuted. The fourth
// names an input by an id without the source bit and fails before any call.
TEST(AudioDevices, SettingTriesEveryStep) {
  ServerState s;
  s.devices = {device(3, true, "one", "One"), device(3, false, "mic", "Mic")};
  std::vector<std::string> calls;
  bool refuse_default = false;
  DeviceWriter w{[&](bool out, const std::string& name) {
                   calls.push_back((out ? "default sink " : "default source ") + name);
                   return !refuse_default;
                 },
                 [&](bool out, std::uint32_t i, const ChannelVolumes& v) {
                   calls.push_back("volume " + std::to_string(i) + " " + std::to_string(v[0]) +
                                   "," + std::to_string(v[1]));
                   return true;
                 },
                 [&](bool out, std::uint32_t i, bool m) {
                   calls.push_back(std::string(m ? "mute " : "unmute ") + std::to_string(i));
                   return true;
                 }};
  EXPECT_FALSE(apply_device_setting(s, {3, true, true, std::nullopt, std::nullopt}, w));
  EXPECT_FALSE(
      apply_device_setting(s, {3, true, false, std::nullopt, std::nullopt}, w));  // nothing asked
  EXPECT_FALSE(apply_device_setting(s, {3 | kSourceIdBit, false, std::nullopt, 1.3f, false}, w));
  EXPECT_EQ(apply_device_setting(s, {3, false, true, std::nullopt, std::nullopt}, w),
            kDeviceRefused);  // no such input
  refuse_default = true;
  // With the default refused, the volume and mute steps still run: -0.2 ends as 0 on both channels
  // and the output is muted, yet the whole setting is reported as refused.
  EXPECT_EQ(apply_device_setting(s, {3, true, true, -0.2f, true}, w), kDeviceRefused);
  EXPECT_EQ(calls, (std::vector<std::string>{"default sink one", "volume 3 65536,32768", "unmute 3",
                                             "default sink one", "volume 3 0,0", "mute 3"}));
}

}  // namespace
}  // namespace brevolin
