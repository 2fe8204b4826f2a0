// A reading drawn into its item's own picture, for status-bar hosts that draw no text beside
// an icon: a short caption, the figure, and the bars of its short history.
#pragma once

#include <string>
#include <vector>

namespace brevolin {

struct ReadoutFace {
  std::string caption;      // "CPU", "↓ KB/s"
  std::string figure;       // "38%", "1.5"; empty when the style shows only the graph
  std::vector<float> ring;  // oldest first; empty when the style shows only the figure
  bool graph = false;
  bool operator==(const ReadoutFace&) const = default;
};

}  // namespace brevolin
