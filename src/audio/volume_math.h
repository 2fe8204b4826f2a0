// Volumes on the sound server's own (cubic) scale, as pavucontrol and pactl show them.
#pragma once

#include <optional>

#include "platform/audio_server.h"

namespace brevolin {

// The loudest channel as a fraction of the norm, held to 0..1; none without channels.
std::optional<float> volume_fraction(const ChannelVolumes& v);
// Every channel scaled so the loudest becomes `fraction` (0..1): the balance stays.
ChannelVolumes with_fraction(const ChannelVolumes& v, float fraction);
// The server's volume for a linear amplitude factor.
std::uint32_t volume_from_linear(double factor);
// The volume that plays `v` at `gain` times its amplitude.
ChannelVolumes scale_by_gain(const ChannelVolumes& v, double gain);
// The amplitude factor of a loudness setting: 0 when muted, else volume² (volume held to 0..1).
double level_gain(float volume, bool muted);

}  // namespace brevolin
