// A reading drawn into its item's own picture, for status-bar hosts that draw no text beside
// an icon: a short caption, the figure, and the bars of its short history.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/readouts.h"

namespace brevolin {

struct ReadoutFace {
  std::string caption;      // "CPU", "↓ KB/s"
  std::string figure;       // "38%", "1.5"; empty when the style shows only the graph
  std::vector<float> ring;  // oldest first; empty when the style shows only the figure
  bool graph = false;
  bool operator==(const ReadoutFace&) const = default;
};

// The face of readout `id` in `style` ("value", "graph" or "both"); an absent reading shows
// "—" as its figure.
ReadoutFace readout_face(std::string_view id, const std::optional<Readout>& readout, std::string_view style,
                         const std::vector<float>* ring);

}  // namespace brevolin
