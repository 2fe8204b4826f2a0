// The audio mixer's records: per-app loudness settings, the apps that have sound open, the
// devices, and the report the page's Audio screen shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevolin {

// One app's loudness setting. 1 is the app's own loudness, 0 silence.
struct Level {
  float volume = 1.0f;
  bool muted = false;
};

// One process with sound open, under the key that names its app across launches.
struct AudioSource {
  std::string key;
  std::string name;
  std::optional<std::string> path;  // the app's desktop entry, from which the page draws its icon
  std::uint32_t pid = 0;
  bool is_app = false;  // a desktop entry shown among the apps
  bool playing = false;
  bool listening = false;                       // recording from a microphone (not from a monitor)
  std::vector<std::uint32_t> playback_streams;  // the sink inputs its loudness acts on
};

struct AudioDevice {
  std::uint32_t id = 0;
  std::string name;
  std::string transport;
  bool is_default = false;
  std::optional<float> volume;
  std::optional<bool> muted;
  bool can_set_volume = false;
  bool can_mute = false;
  double sample_rate = 0;
  bool in_use = false;
};

struct AudioApp {
  std::string key;
  std::string name;
  std::uint32_t pid = 0;
  std::optional<std::string> icon_path;
  bool playing = false;
  bool listening = false;
  float volume = 1.0f;
  bool muted = false;
  bool controlled = false;
};

struct AudioReport {
  std::vector<AudioDevice> outputs;
  std::vector<AudioDevice> inputs;
  std::vector<AudioApp> apps;
  std::string mixer;  // "ready", "unsupported", "denied" ("ask" never here)
};

}  // namespace brevolin
