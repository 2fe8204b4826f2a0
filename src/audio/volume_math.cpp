/*
 * Converts per-channel volumes on the sound server's integer scale to and from 0..1 fractions and
 * linear gains. volume_fraction reads the loudest channel, and with_fraction sets it while keeping
 * the balance between channels. volume_from_linear maps an amplitude to the scale through a cube
 * root, and scale_by_gain applies that factor to each channel with rounding.
 */
#include "audio/volume_math.h"

#include <algorithm>
#include <cmath>

namespace brevolin {

std::optional<float> volume_fraction(const ChannelVolumes& v) {
  if (v.empty()) return std::nullopt;
  const std::uint32_t top = *std::max_element(v.begin(), v.end());
  return std::clamp(static_cast<float>(top) / static_cast<float>(kVolumeNorm), 0.0f, 1.0f);
}

ChannelVolumes with_fraction(const ChannelVolumes& v, float fraction) {
  const double f = std::clamp(static_cast<double>(fraction), 0.0, 1.0);
  const auto target = static_cast<std::uint32_t>(std::lround(f * kVolumeNorm));
  // With no channels there is no balance to keep, so two channels are made at the target.
  ChannelVolumes out(v.empty() ? 2 : v.size(), target);
  const std::uint32_t top = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  // When every channel is zero, the ratios cannot be kept, so all channels get the target.
  if (top == 0) return out;
  for (std::size_t c = 0; c < v.size(); ++c)
    out[c] = static_cast<std::uint32_t>(std::lround(static_cast<double>(v[c]) * target / top));
  return out;
}

std::uint32_t volume_from_linear(double factor) {
  // This check also catches NaN as well as zero and negative factors, which all map to silence.
  if (!(factor > 0)) return 0;
  return static_cast<std::uint32_t>(std::lround(std::cbrt(factor) * kVolumeNorm));
}

ChannelVolumes scale_by_gain(const ChannelVolumes& v, double gain) {
  const std::uint64_t g = volume_from_linear(gain);
  ChannelVolumes out(v.size());
  for (std::size_t c = 0; c < v.size(); ++c)
    out[c] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(v[c]) * g + kVolumeNorm / 2) /
                                        kVolumeNorm);
  return out;
}

double level_gain(float volume, bool muted) {
  if (muted) return 0;
  const double v = std::clamp(static_cast<double>(volume), 0.0, 1.0);
  return v * v;
}

}  // namespace brevolin
