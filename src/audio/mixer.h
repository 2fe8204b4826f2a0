// MIXER: the per-app settings, the taps and the last tap failure under one lock, and the work
// done under it: the mixer thread's pass, the audio report, a loudness change, and letting go
// of every tap when the program ends.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "audio/audio_devices.h"
#include "audio/loudness_store.h"
#include "audio/taps.h"
#include "model/audio.h"
#include "util/wake_signal.h"

namespace brevolin {

struct MixerState {
  std::string support_dir;
  Levels levels;
  TapState taps;
  std::optional<std::string> last_error;
  // Taps kept from an earlier run that ended without letting go; taken up once connected.
  bool journal_checked = false;
  bool closing = false;  // the program is ending: no tap is made again
};

struct Mixer {
  std::mutex mutex;
  MixerState state;
  // Raised when an app's loudness is set, so an idle mixer thread sleeps until there is work.
  WakeSignal levels_changed;
};

// Created on first use, reading app-loudness.json from the support folder.
Mixer& mixer();

// False when there is nothing to keep in step (no settings, no taps): the next pass can wait for
// a loudness change.
bool mixer_pass();
AudioReport audio_snapshot();

struct LoudnessAnswer {
  bool ok = true;
  std::string text;  // the mixer status when ok, else the error
};
LoudnessAnswer set_app_loudness(const std::string& key, float volume, bool muted);

std::optional<std::string> set_audio_device(const DeviceChange& change);

// Every turned-down app back to its own volume; for the orderly end of the program.
void release_all_taps();

}  // namespace brevolin
