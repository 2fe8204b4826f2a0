// The Audio screen's report: devices, the apps with sound open (or turned down), and whether
// per-app loudness works.
#pragma once

#include <string>
#include <vector>

#include "audio/loudness_store.h"
#include "audio/taps.h"
#include "model/audio.h"

namespace brevolin {

// One entry per app key; kept when it plays, listens, is held or turned down, or is an app the
// desktop shows. Players first, then listeners, then by name.
std::vector<AudioApp> build_audio_apps(const std::vector<AudioSource>& sources,
                                       const Levels& levels, const TapState& taps);

std::string audio_report_json(const AudioReport& report);

}  // namespace brevolin
