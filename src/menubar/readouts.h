// The menu-bar readouts: the text and gauge of each reading the user picked, the decaying peak
// rates are scaled against, the short history behind each graph and the graph image itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/frame.h"
#include "store/config_rules.h"

namespace brevolin {

inline constexpr std::array<std::string_view, 10> READOUT_IDS = {
    "cpu", "memory",  "pressure",    "network", "disk",
    "gpu", "battery", "temperature", "fan",     "reclaimable"};

struct Readout {
  std::string text;
  float gauge = 0;  // unclamped; the ring keeps it clamped to [0, 1]
};

struct ReadoutLayout {
  bool separate = false;
  std::string style;
  std::vector<std::string> ids;
  bool faces = false;  // readings drawn into pictures, for a host that draws no titles
  bool operator==(const ReadoutLayout&) const = default;
};

struct ReadoutState {
  std::map<std::string, float, std::less<>> readout_peaks;
  std::map<std::string, std::vector<float>, std::less<>> readout_rings;  // oldest first, ≤ 18
  std::optional<ReadoutLayout> readout_layout;
};

inline constexpr int GRAPH_WIDTH = 72;
inline constexpr int GRAPH_HEIGHT = 36;
using GraphImage = std::vector<std::uint8_t>;  // RGBA, rows top to bottom, 72 × 36 × 4 bytes

std::optional<Readout> build_readout(ReadoutState& state, std::string_view id, const Frame& frame,
                                     const Config& config);
float scale_to_decaying_peak(std::map<std::string, float, std::less<>>& peaks, std::string_view id,
                             double value);
GraphImage draw_readout_graph(const std::vector<float>* ring);

// The widest text reading `id` may show (its digits as eights): what a host that keeps a label
// as wide as its guide needs, so the label's width holds while the figures change. Empty for an
// unknown id.
std::string readout_guide(std::string_view id, const Config& config);

// "↓" readings: base 1000, bytes or bits.
std::string network_rate_text(double bytes_per_second, std::string_view unit);
// Whole or one-decimal numbers rounded half to even, as every readout writes them.
std::string format_decimals(double v, int decimals);

struct ReadoutFace;

// What the readout step asks of the status bar; the shell carries it out on the main thread.
// Every operation may fail silently.
struct StatusBarOps {
  // Whether the host draws an item's title beside its icon (unset: it does). Where it does
  // not, every reading gets an item of its own with the reading drawn into its picture.
  std::function<bool()> labels_drawn;
  std::function<void(const std::string& id, const ReadoutFace& face)> set_face;
  std::function<bool(const std::string& id)> exists;
  std::function<void(const std::string& id, const std::optional<std::string>& title)> set_title;
  std::function<void(const std::string& id, const std::optional<std::string>& tooltip)> set_tooltip;
  // The widest title the item may show (empty: none); unset where no host reads it.
  std::function<void(const std::string& id, const std::string& guide)> set_label_guide;
  std::function<void(const std::string& id, const GraphImage& rgba)> set_template_image;
  // Queues the rebuild of the separate readout items (not awaited).
  std::function<void(std::vector<std::string> ids, bool separate)> post_rebuild;
};

// One tick of the menu bar: layout, main item title and tooltip, separate items.
void update_menu_bar(ReadoutState& state, const Frame& frame, const Config& config,
                     const StatusBarOps& bar);

}  // namespace brevolin
