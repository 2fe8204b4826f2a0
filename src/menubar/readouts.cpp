/*
 * Turns each sampled frame into menu-bar readings and hands them to the status bar through
 * StatusBarOps. compute picks a reading's text and gauge from the frame by id, build_readout
 * appends the clamped gauge to that id's ring, and update_menu_bar runs one tick: it posts a
 * rebuild when the layout changes, then fills the main item and the separate items. ReadoutState
 * carries the decaying peaks for rates, the rings behind the graphs and the last layout. Readings
 * built for the combined title are reused for the separate items, so one frame never adds two
 * entries to a ring.
 */
#include "menubar/readouts.h"

#include <algorithm>
#include <cmath>

#include "menubar/readout_faces.h"
#include "util/format.h"

namespace brevolin {
namespace {

// 18 bars at a 4-pixel pitch span exactly GRAPH_WIDTH (18 × 4 = 72), so a full ring fills the
// graph.
constexpr std::size_t RING_SIZE = 18;
const std::string WARNING_SIGN = "\u26A0\uFE0E";

// Out-of-range values are pinned to the nearer end: 1.4 gives 1 and -0.2 gives 0.
float clamp01(float v) {
  if (!(v > 0)) return 0;  // NaN too
  return v > 1 ? 1 : v;
}

// Returns nullopt for an unknown id, or when the frame lacks the source (no GPU, power or sensors,
// no fans, nothing reclaimable). Gauges other than temperature are passed on unclamped.
std::optional<Readout> compute(ReadoutState& state, std::string_view id, const Frame& frame,
                               const Config& config) {
  const SystemStats& s = frame.system;
  if (id == "cpu")
    return Readout{"CPU " + format_decimals(s.cpu.total, 0) + "%", s.cpu.total / 100.0f};
  if (id == "memory") {
    // A zero total would divide by zero, so it reads as 0%.
    double r = s.memory.total == 0
                   ? 0.0
                   : static_cast<double>(s.memory.used) / static_cast<double>(s.memory.total);
    return Readout{"RAM " + format_decimals(r * 100.0, 0) + "%", static_cast<float>(r)};
  }
  if (id == "pressure")
    return Readout{"PRESSURE " + format_decimals(s.memory.pressurePct, 0) + "%",
                   s.memory.pressurePct / 100.0f};
  // The text shows only the incoming rate, while the gauge scales incoming plus outgoing against
  // the peak kept under "network".
  if (id == "network")
    return Readout{
        "\u2193" + network_rate_text(s.network.inBps, config.networkUnit),
        scale_to_decaying_peak(state.readout_peaks, id, s.network.inBps + s.network.outBps)};
  // The text is free space, but the gauge follows read plus write throughput.
  if (id == "disk")
    return Readout{
        "DISK " + format_bytes(s.disk.free),
        scale_to_decaying_peak(state.readout_peaks, id, s.disk.readBps + s.disk.writeBps)};
  if (id == "gpu") {
    if (!s.gpu) return std::nullopt;
    return Readout{"GPU " + format_decimals(s.gpu->utilization, 0) + "%",
                   s.gpu->utilization / 100.0f};
  }
  if (id == "battery") {
    if (!s.power) return std::nullopt;
    std::string text = format_decimals(s.power->level, 0) + "%";
    if (s.power->charging) text += "\u26A1\uFE0E";
    return Readout{text, s.power->level / 100.0f};
  }
  if (id == "temperature") {
    if (!s.sensors || !s.sensors->cpu) return std::nullopt;
    float c = *s.sensors->cpu;
    double shown = config.temperatureUnit == "f" ? c * 9.0 / 5.0 + 32.0 : c;
    // The gauge is taken from Celsius whatever unit is shown: 20 °C is empty and 110 °C is full,
    // so 65 °C gives (65 − 20) / 90 = 0.5.
    return Readout{format_decimals(shown, 0) + "\u00B0", clamp01((c - 20.0f) / 90.0f)};
  }
  if (id == "fan") {
    if (!s.sensors || s.sensors->fans.empty()) return std::nullopt;
    const FanReading& f = s.sensors->fans.front();
    return Readout{format_decimals(f.rpm, 0) + " rpm", f.max > 0 ? f.rpm / f.max : 0.0f};
  }
  if (id == "reclaimable") {
    std::uint64_t sum = 0;
    for (const Insight& i : frame.insights) {
      if (!i.action) continue;
      if (i.kind == InsightKind::idle_dev_server || i.kind == InsightKind::abandoned_session ||
          i.kind == InsightKind::orphans) {
        // Saturating add: a sum that would pass UINT64_MAX stays at UINT64_MAX.
        sum = sum > UINT64_MAX - i.action->predictedBytes ? UINT64_MAX
                                                          : sum + i.action->predictedBytes;
      }
    }
    if (sum == 0) return std::nullopt;
    double denom = static_cast<double>(std::max<std::uint64_t>(s.memory.total, 1));
    return Readout{"\u21BA " + format_bytes(sum),
                   static_cast<float>(static_cast<double>(sum) / denom)};
  }
  return std::nullopt;
}

}  // namespace

std::string readout_guide(std::string_view id, const Config& config) {
  // Eight is the widest digit in most fonts; the byte amounts go up to four digits
  // ("1862 GB"), and so do the rates, which round up to "1000 KB/s".
  const std::string rate_unit = config.networkUnit == "bits" ? "Mb/s" : "MB/s";
  if (id == "cpu") return "CPU 888%";
  if (id == "memory") return "RAM 888%";
  if (id == "pressure") return "PRESSURE 888%";
  if (id == "network") return "\u21938888 " + rate_unit;
  if (id == "disk") return "DISK 8888 MB";
  if (id == "gpu") return "GPU 888%";
  if (id == "battery") return "888%\u26A1\uFE0E";
  if (id == "temperature") return "888\u00B0";
  if (id == "fan") return "88888 rpm";
  if (id == "reclaimable") return "\u21BA 8888 MB";
  return "";
}

std::string format_decimals(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  // Locale-proof: GTK switches to the user's locale, which may write a decimal comma.
  std::string out = format_fixed(v, decimals);
  // Rounding a small negative such as -0.3 to whole numbers yields "-0", which is shown as "0".
  if (out == "-0" || out == "-0.0") out.erase(0, 1);
  return out;
}

std::string network_rate_text(double v, std::string_view unit) {
  static const char* bytes_units[] = {"B", "KB", "MB", "GB"};
  static const char* bits_units[] = {"b", "Kb", "Mb", "Gb"};
  const char** units = bytes_units;
  if (unit == "bits") {
    v *= 8;
    units = bits_units;
  }
  // NaN also fails this test and is printed as "0". Below 1000 the figure stays in the base unit.
  if (!(v >= 1000)) return format_decimals(v, 0) + " " + units[0] + "/s";
  // Example: 1,500,000 B/s divides once to 1500 and again to 1.5, giving "1.5 MB/s". The cap at
  // step 3 keeps the index inside the four units, so rates past 1000 GB stay in GB.
  int step = 0;
  do {
    v /= 1000;
    ++step;
  } while (v >= 1000 && step < 3);
  return format_decimals(v, v >= 10 ? 0 : 1) + " " + units[step] + "/s";
}

// A new id starts with a peak of 1,000,000. Each call decays the peak by 0.5%, lets a larger value
// replace it, and never lets it drop below 250,000, so small rates stay low on the gauge. Example:
// a peak of 1,000,000 and a value of 300,000 give a peak of 995,000 and a gauge of about 0.30.
float scale_to_decaying_peak(std::map<std::string, float, std::less<>>& peaks, std::string_view id,
                             double value) {
  float v = static_cast<float>(value);
  auto it = peaks.find(id);
  if (it == peaks.end()) it = peaks.emplace(std::string(id), 1'000'000.0f).first;
  // A NaN operand never wins: each comparison only takes a value that is larger.
  float peak = it->second * 0.995f;
  if (v > peak) peak = v;
  if (250'000.0f > peak) peak = 250'000.0f;
  it->second = peak;
  float g = v / peak;
  if (!(g > 0)) return 0;
  return g > 1 ? 1 : g;
}

std::optional<Readout> build_readout(ReadoutState& state, std::string_view id, const Frame& frame,
                                     const Config& config) {
  // An absent reading adds nothing to the ring, so the graph keeps the earlier values. Trimming
  // keeps the newest 18.
  auto r = compute(state, id, frame, config);
  if (!r) return r;
  auto& ring = state.readout_rings[std::string(id)];
  ring.push_back(clamp01(r->gauge));
  if (ring.size() > RING_SIZE) ring.erase(ring.begin(), ring.end() - RING_SIZE);
  return r;
}

GraphImage draw_readout_graph(const std::vector<float>* ring) {
  // Only the alpha bytes are ever written, so the image is black on transparent.
  GraphImage img(static_cast<std::size_t>(GRAPH_WIDTH * GRAPH_HEIGHT * 4), 0);
  auto alpha = [&](int x, int y) -> std::uint8_t& {
    return img[static_cast<std::size_t>((y * GRAPH_WIDTH + x) * 4 + 3)];
  };
  // The baseline (rows 32–33, faint alpha) is drawn even when there is no history yet.
  for (int y = 32; y <= 33; ++y)
    for (int x = 0; x < GRAPH_WIDTH; ++x) alpha(x, y) = 70;
  if (!ring || ring->empty()) return img;
  const int n = static_cast<int>(std::min(ring->size(), RING_SIZE));
  const std::size_t first = ring->size() - static_cast<std::size_t>(n);
  for (int i = 0; i < n; ++i) {
    float g = (*ring)[first + static_cast<std::size_t>(i)];
    if (!(g > 0)) g = 0;
    int h = static_cast<int>(std::round(static_cast<double>(g) * 28.0));  // halves away from zero
    // Each bar grows up from row 31: a gauge of 0.5 gives h = 14 (rows 18–31). The floor of 2
    // keeps a zero or NaN reading visible as a stub.
    h = std::clamp(h, 2, 28);
    // Bars are right-aligned with the newest at the right edge. With 5 values the first bar starts
    // at x = 52, and with 18 it starts at 0.
    int x0 = GRAPH_WIDTH - 4 * n + 4 * i;
    for (int x = x0; x < x0 + 3; ++x)
      for (int y = 32 - h; y <= 31; ++y) alpha(x, y) = 255;
  }
  return img;
}

void update_menu_bar(ReadoutState& state, const Frame& frame, const Config& config,
                     const StatusBarOps& bar) {
  // Faces are used only when the host reports that it draws no labels. An unset callback counts as
  // drawing them.
  const bool faces = bar.labels_drawn && !bar.labels_drawn();
  ReadoutLayout layout{config.menuBarSeparate, config.menuBarStyle, config.menuBar, faces};
  // A host that draws no titles would show combined readings nowhere: they get items too.
  const bool items = config.menuBarSeparate || faces;
  // The first tick always posts a rebuild, and later ticks post one only when ids, style, mode or
  // faces change. The rebuild is queued, so new items may not exist yet during this tick.
  if (!state.readout_layout || *state.readout_layout != layout) {
    bar.post_rebuild(config.menuBar, items);
    state.readout_layout = layout;
  }

  const bool act = frame.verdict.level == "act";
  std::map<std::string, std::optional<Readout>, std::less<>> combined;  // computed once a tick
  if (bar.exists("main")) {
    std::optional<std::string> title;
    std::string guide;
    // In separate mode the main title is only the warning sign, shown when the verdict is "act",
    // and its guide stays empty.
    if (config.menuBarSeparate) {
      if (act) title = WARNING_SIGN;
    } else {
      // Readings are joined by two spaces, and the guide is built in parallel from each reading's
      // widest form so the label's width holds. Absent readings are left out of both. With no
      // warning and no readings the title is unset.
      std::string text = act ? WARNING_SIGN + " " : "";
      std::string widest = text;
      bool first = true;
      for (const auto& id : config.menuBar) {
        auto r = build_readout(state, id, frame, config);
        combined[id] = r;
        if (!r) continue;
        if (!first) text += "  ", widest += "  ";
        text += r->text;
        widest += readout_guide(id, config);
        first = false;
      }
      if (!text.empty()) title = text;
      guide = widest;
    }
    if (bar.set_label_guide) bar.set_label_guide("main", guide);
    bar.set_title("main", title);
    bar.set_tooltip("main", "Brevolin \u2014 " + frame.verdict.headline);
  }

  if (!items) return;
  // Without separate mode these items exist only for faces, which always use the "value" style.
  const std::string style = config.menuBarSeparate ? config.menuBarStyle : "value";
  for (const auto& id : config.menuBar) {
    const std::string item = "readout-" + id;
    // Items the queued rebuild has not made yet are skipped until a later tick.
    if (!bar.exists(item)) continue;
    std::optional<Readout> r;
    if (auto it = combined.find(id); it != combined.end())
      r = it->second;
    else
      r = build_readout(state, id, frame, config);
    if (faces) {
      auto ring = state.readout_rings.find(id);
      bar.set_tooltip(item, readout_face_tooltip(id, r));
      bar.set_title(item, std::nullopt);  // the figure is in the picture
      bar.set_face(item, readout_face(id, r, style,
                                      ring == state.readout_rings.end() ? nullptr : &ring->second));
      continue;
    }
    if (bar.set_label_guide)
      bar.set_label_guide(item, style == "graph" ? std::string() : readout_guide(id, config));
    // An absent reading shows a dash and keeps its earlier tooltip.
    if (!r) {
      bar.set_title(item, std::string("\u2014"));
      continue;
    }
    bar.set_tooltip(item, r->text);
    // "graph" drops the title, and "both" keeps the title and adds the graph image.
    bar.set_title(item, style == "graph" ? std::nullopt : std::optional<std::string>(r->text));
    if (style != "value") {
      auto ring = state.readout_rings.find(id);
      bar.set_template_image(
          item, draw_readout_graph(ring == state.readout_rings.end() ? nullptr : &ring->second));
    }
  }
}

}  // namespace brevolin
