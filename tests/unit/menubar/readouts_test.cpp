/*
 * Tests the status-bar readouts. build_readout turns a Frame into a text and a 0–1 gauge and
 * appends each gauge to a per-id ring in ReadoutState. draw_readout_graph paints a ring as a 72×36
 * alpha image. update_menu_bar drives one tick through StatusBarOps, here recorded by FakeBar.
 * Combined readings go into the main item's title. Separate ones get their own items, which exist
 * only after a posted rebuild. Label guides and faces cover hosts that size labels by a guide or
 * draw no titles.
 */
#include "menubar/readouts.h"

#include "menubar/readout_faces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace brevolin {
namespace {

// Worked values: 8 of 16 GiB used is "RAM 50%". 42.4 shows as 42. 1500 B/s is "1.5 KB/s" in
// decimal units, while 100 << 30 free bytes is "DISK 100 GB" in binary units. GPU, power and
// sensors stay unset, so those readouts are absent.
Frame sample_frame() {
  Frame f;
  f.system.cpu.total = 42.4f;
  f.system.memory.total = 16ull << 30;
  f.system.memory.used = 8ull << 30;
  f.system.memory.pressurePct = 12.5f;
  f.system.network.inBps = 1500;
  f.system.disk.free = 100ull << 30;
  f.verdict.level = "good";
  f.verdict.headline = "Your computer is running comfortably";
  return f;
}

TEST(Readouts, NetworkRateTexts) {
  struct Case {
    double v;
    const char* unit;
    const char* want;
  };
  // Steps of 1000: under 10 of a unit there is one decimal, so 9999 is 9.999 → "10.0 KB/s", and
  // 10000 is "10 KB/s" with none. GB is the top unit, hence "5000 GB/s". Bits multiply by 8: 124 →
  // 992 b/s, 125 → 1000 → "1.0 Kb/s".
  for (auto [v, unit, want] : std::initializer_list<Case>{{999, "bytes", "999 B/s"},
                                                          {1000, "bytes", "1.0 KB/s"},
                                                          {9999, "bytes", "10.0 KB/s"},
                                                          {10000, "bytes", "10 KB/s"},
                                                          {1.5e6, "bytes", "1.5 MB/s"},
                                                          {2.3e9, "bytes", "2.3 GB/s"},
                                                          {5e12, "bytes", "5000 GB/s"},
                                                          {124, "bits", "992 b/s"},
                                                          {125, "bits", "1.0 Kb/s"},
                                                          {0, "bytes", "0 B/s"}}) {
    EXPECT_EQ(network_rate_text(v, unit), want) << v;
  }
}

TEST(Readouts, TextsAndGauges) {
  ReadoutState st;
  Config cfg;
  Frame f = sample_frame();
  struct Case {
    const char* id;
    const char* text;
  };
  // 12.5 → 12 shows halves rounding to even.
  for (auto [id, text] : std::initializer_list<Case>{{"cpu", "CPU 42%"},
                                                     {"memory", "RAM 50%"},
                                                     {"pressure", "PRESSURE 12%"},  // 12.5 → even
                                                     {"network", "\u21931.5 KB/s"},
                                                     {"disk", "DISK 100 GB"}}) {
    auto r = build_readout(st, id, f, cfg);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(r->text, text);
  }
  // These need optional frame parts or insights that sample_frame leaves out, and an unknown id
  // gives nothing.
  for (const char* id : {"gpu", "battery", "temperature", "fan", "reclaimable", "bogus"})
    EXPECT_FALSE(build_readout(st, id, f, cfg)) << id;
  EXPECT_FALSE(st.readout_rings.count("gpu")) << "an absent readout touches no ring";

  // A zero memory total yields 0% and a 0 gauge instead of dividing by zero.
  f.system.memory.total = 0;
  auto mem = build_readout(st, "memory", f, cfg);
  EXPECT_EQ(mem->text, "RAM 0%");
  EXPECT_EQ(mem->gauge, 0.0f);

  f.system.power = PowerStats{};
  f.system.power->level = 80;
  f.system.power->charging = true;
  // Charging appends a lightning sign with the text-presentation selector.
  EXPECT_EQ(build_readout(st, "battery", f, cfg)->text, "80%\u26A1\uFE0E");

  f.system.sensors = SensorSummary{};
  f.system.sensors->cpu = 110.0f;
  // 110 °C clamps the gauge to 1. 100 °C in Fahrenheit is 212, and 15 °C maps to 0.
  EXPECT_EQ(build_readout(st, "temperature", f, cfg)->gauge, 1.0f);
  f.system.sensors->cpu = 100.0f;
  cfg.temperatureUnit = "f";
  EXPECT_EQ(build_readout(st, "temperature", f, cfg)->text, "212\u00B0");
  f.system.sensors->cpu = 15.0f;
  EXPECT_EQ(build_readout(st, "temperature", f, cfg)->gauge, 0.0f);

  // The fan's second field is shown as "1200 rpm", and its gauge is 0 for this reading.
  f.system.sensors->fans.push_back({0, 1200, 0, 0});
  auto fan = build_readout(st, "fan", f, cfg);
  EXPECT_EQ(fan->text, "1200 rpm");
  EXPECT_EQ(fan->gauge, 0.0f);

  // Only the orphans insight counts: 3 << 20 bytes gives "3.0 MB", and the sustained_cpu action's
  // 1 GiB is left out.
  Insight orphans;
  orphans.kind = InsightKind::orphans;
  orphans.action = InsightAction{"clean-orphans", "Clean up", "orphans", 3ull << 20};
  Insight hog;
  hog.kind = InsightKind::sustained_cpu;
  hog.action = InsightAction{"quit-group", "Quit", "x", 1ull << 30};
  f.insights = {orphans, hog};
  auto rec = build_readout(st, "reclaimable", f, cfg);
  EXPECT_EQ(rec->text, "\u21BA 3.0 MB");  // as the page's preview writes it
  // The raw gauge is 3 × 1048576 bytes, unclamped, while the ring below stores it clamped to 1.
  EXPECT_FLOAT_EQ(rec->gauge, static_cast<float>(3.0 * 1048576.0));  // total 0 divides by 1
  EXPECT_EQ(st.readout_rings["reclaimable"].back(), 1.0f) << "the ring keeps the clamped gauge";
}

// Worked: 4,000,000 becomes the peak and scales to 1. A 0 reading decays the peak by 0.5% to
// 3,980,000. After 2000 readings of 100,000 the scale is 0.4, so the peak stops at 250,000. For
// disk, NaN scales to 0 and the new peak is 995,000, one 0.5% step below 1,000,000.
TEST(Readouts, DecayingPeak) {
  std::map<std::string, float, std::less<>> peaks;
  EXPECT_EQ(scale_to_decaying_peak(peaks, "network", 4'000'000), 1.0f);
  EXPECT_EQ(peaks["network"], 4'000'000.0f);
  EXPECT_EQ(scale_to_decaying_peak(peaks, "network", 0), 0.0f);
  EXPECT_EQ(peaks["network"], 3'980'000.0f);
  for (int i = 0; i < 2000; ++i) scale_to_decaying_peak(peaks, "network", 100'000);
  EXPECT_FLOAT_EQ(scale_to_decaying_peak(peaks, "network", 100'000), 0.4f);
  EXPECT_EQ(scale_to_decaying_peak(peaks, "disk", std::nan("")), 0.0f);
  EXPECT_EQ(peaks["disk"], 995'000.0f);
}

// RGBA at 72×36 is 10368 bytes, and the helper reads the alpha byte. With no ring only a baseline
// at alpha 70 is drawn, on rows 32–33 across the full width.
TEST(Readouts, GraphPixels) {
  auto a = [](const GraphImage& img, int x, int y) {
    return img[static_cast<std::size_t>((y * 72 + x) * 4 + 3)];
  };
  GraphImage base = draw_readout_graph(nullptr);
  ASSERT_EQ(base.size(), 10368u);
  EXPECT_EQ(a(base, 0, 32), 70);
  EXPECT_EQ(a(base, 71, 33), 70);
  EXPECT_EQ(a(base, 70, 31), 0);

  // A zero value still draws a 2-pixel stub on rows 30–31, three pixels wide at x 68–70, and
  // column 71 stays empty.
  std::vector<float> one{0.0f};
  GraphImage stub = draw_readout_graph(&one);
  for (int x : {68, 69, 70}) {
    EXPECT_EQ(a(stub, x, 30), 255);
    EXPECT_EQ(a(stub, x, 31), 255);
    EXPECT_EQ(a(stub, x, 29), 0);
  }
  EXPECT_EQ(a(stub, 71, 31), 0);

  // The newest bar sits at x 68, older ones 4 pixels further left each. Bar heights scale from 28
  // pixels ending at row 31: 1.0 → rows 4–31, 0.5 → 14 → row 18, 0.25 → 7 → row 25.
  std::vector<float> three{1.0f, 0.5f, 0.25f};
  GraphImage bars = draw_readout_graph(&three);
  EXPECT_EQ(a(bars, 60, 4), 255) << "a full bar reaches row 4";
  EXPECT_EQ(a(bars, 60, 3), 0);
  EXPECT_EQ(a(bars, 64, 18), 255) << "0.5 is 14 pixels high";
  EXPECT_EQ(a(bars, 64, 17), 0);
  EXPECT_EQ(a(bars, 68, 25), 255) << "0.25 rounds 7";
  EXPECT_EQ(a(bars, 59, 31), 0);
  EXPECT_EQ(a(bars, 0, 34), 0);

  ReadoutState st;
  Frame f = sample_frame();
  Config cfg;
  // After 25 ticks the ring holds 18 values, 72 / 4 bars, and the oldest bar reaches x 0.
  for (int i = 0; i < 25; ++i) build_readout(st, "cpu", f, cfg);
  EXPECT_EQ(st.readout_rings["cpu"].size(), 18u);
  GraphImage full = draw_readout_graph(&st.readout_rings["cpu"]);
  EXPECT_EQ(a(full, 0, 31), 255);
}

// Records every StatusBarOps call in maps keyed by item id. items answers exists, labels answers
// labels_drawn, and images counts template-image sets per item.
struct FakeBar {
  std::map<std::string, std::optional<std::string>> titles, tooltips;
  std::map<std::string, std::string> guides;
  std::map<std::string, int> images;
  std::vector<std::pair<std::vector<std::string>, bool>> rebuilds;
  std::vector<std::string> items{"main"};
  bool labels = true;
  std::map<std::string, ReadoutFace> faces;

  StatusBarOps ops() {
    StatusBarOps o;
    o.labels_drawn = [this] { return labels; };
    o.set_face = [this](const std::string& id, const ReadoutFace& face) { faces[id] = face; };
    o.exists = [this](const std::string& id) {
      return std::find(items.begin(), items.end(), id) != items.end();
    };
    o.set_title = [this](const std::string& id, const std::optional<std::string>& t) {
      titles[id] = t;
    };
    o.set_tooltip = [this](const std::string& id, const std::optional<std::string>& t) {
      tooltips[id] = t;
    };
    o.set_label_guide = [this](const std::string& id, const std::string& g) { guides[id] = g; };
    o.set_template_image = [this](const std::string& id, const GraphImage&) { ++images[id]; };
    o.post_rebuild = [this](std::vector<std::string> ids, bool sep) {
      rebuilds.emplace_back(ids, sep);
    };
    return o;
  }
};

TEST(Readouts, MenuBarTick) {
  ReadoutState st;
  FakeBar bar;
  Config cfg;
  Frame f = sample_frame();

  // An empty reading list leaves the main title unset, and the tooltip is "Brevolin — " plus the
  // verdict headline.
  cfg.menuBar = {};
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.titles["main"], std::nullopt);
  EXPECT_EQ(bar.tooltips["main"], "Brevolin \u2014 Your computer is running comfortably");
  ASSERT_EQ(bar.rebuilds.size(), 1u) << "the first tick always applies the layout";

  f.verdict.level = "act";
  update_menu_bar(st, f, cfg, bar.ops());
  // The "act" level prefixes a warning sign and a space.
  EXPECT_EQ(bar.titles["main"], "\u26A0\uFE0E ");
  EXPECT_EQ(bar.rebuilds.size(), 1u) << "an unchanged layout posts nothing";

  f.verdict.level = "good";
  cfg.menuBar = {"cpu", "network", "reclaimable"};
  update_menu_bar(st, f, cfg, bar.ops());
  // Combined readings join with two spaces, and reclaimable, having nothing to reclaim, is left
  // out.
  EXPECT_EQ(bar.titles["main"], "CPU 42%  \u21931.5 KB/s");
  EXPECT_EQ(bar.rebuilds.size(), 2u);

  cfg.menuBarSeparate = true;
  cfg.menuBarStyle = "graph";
  cfg.menuBar = {"cpu", "gpu", "memory"};
  // readout-memory does not exist yet, so it gets no calls this tick.
  bar.items = {"main", "readout-cpu", "readout-gpu"};  // memory's item not created yet
  f.verdict.level = "watch";
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.titles["main"], std::nullopt);
  EXPECT_EQ(bar.titles["readout-cpu"], std::nullopt) << "graph style shows no text";
  EXPECT_EQ(bar.images["readout-cpu"], 1);
  EXPECT_EQ(bar.titles["readout-gpu"], "\u2014");
  EXPECT_EQ(bar.images.count("readout-gpu"), 0u) << "an absent readout keeps its old image";
  EXPECT_FALSE(bar.titles.count("readout-memory"));

  cfg.menuBarStyle = "value";
  update_menu_bar(st, f, cfg, bar.ops());
  // The rebuild count goes from 2 to 3 on the previous tick's layout change and to 4 here on the
  // style change alone.
  EXPECT_EQ(bar.rebuilds.size(), 4u) << "a style change alone rebuilds";
  EXPECT_EQ(bar.titles["readout-cpu"], "CPU 42%");
  EXPECT_EQ(bar.tooltips["readout-cpu"], "CPU 42%") << "each reading's item has its own tooltip";
  EXPECT_EQ(bar.images["readout-cpu"], 1) << "value style sets no image";
}

// Hosts that keep a label as wide as its guide: the guide holds the widest text of the readings
// shown, so the label's width does not follow the figures.
TEST(Readouts, LabelGuidesHoldTheWidestTexts) {
  ReadoutState st;
  FakeBar bar;
  Config cfg;
  Frame f = sample_frame();
  cfg.menuBar = {"cpu", "network", "reclaimable"};  // nothing reclaimable: left out
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.guides["main"], "CPU 888%  \u21938888 MB/s");
  f.verdict.level = "act";
  cfg.networkUnit = "bits";
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.guides["main"], "\u26A0\uFE0E CPU 888%  \u21938888 Mb/s");

  cfg.menuBarSeparate = true;
  cfg.menuBar = {"cpu", "gpu"};
  bar.items = {"main", "readout-cpu", "readout-gpu"};
  // In separate mode the main guide is empty, each text style gives its item its own guide, and
  // graph style gives an empty one.
  for (const char* style : {"value", "both", "graph"}) {
    cfg.menuBarStyle = style;
    update_menu_bar(st, f, cfg, bar.ops());
    const bool text = std::string(style) != "graph";
    EXPECT_EQ(bar.guides["main"], "") << style;
    EXPECT_EQ(bar.guides["readout-cpu"], text ? "CPU 888%" : "") << style;
    EXPECT_EQ(bar.guides["readout-gpu"], text ? "GPU 888%" : "") << style << ": also for \u2014";
  }

  // Every reading at its widest stays within its guide, digit for digit.
  Frame wide = sample_frame();
  wide.system.cpu.total = 100;
  wide.system.memory.used = wide.system.memory.total;
  wide.system.memory.pressurePct = 100;
  wide.system.network.inBps = 999'999;  // rounds up to "1000 KB/s"
  wide.system.disk.free = 1023ull << 20;
  wide.system.gpu = GpuStats{};
  wide.system.gpu->utilization = 100;
  wide.system.power = PowerStats{};
  wide.system.power->level = 100;
  wide.system.power->charging = true;
  wide.system.sensors = SensorSummary{};
  wide.system.sensors->cpu = 110;
  wide.system.sensors->fans.push_back(FanReading{});
  wide.system.sensors->fans.back().rpm = 12000;
  Config plain;
  plain.temperatureUnit = "f";
  // Each present reading at its widest, with digits turned to 8, must fit its guide's length.
  // 999,999 B/s shows as "1000 KB/s".
  for (std::string_view id : READOUT_IDS) {
    auto r = build_readout(st, id, wide, plain);
    if (!r) continue;
    std::string digits = r->text;
    for (char& c : digits)
      if (c >= '0' && c <= '9') c = '8';
    const std::string guide = readout_guide(id, plain);
    EXPECT_LE(digits.size(), guide.size()) << id << ": " << r->text << " beyond " << guide;
  }
}

// A host that draws no titles: combined readings get items of their own, drawn as pictures,
// each reading computed once a tick.
TEST(Readouts, HostsWithoutTitlesGetTheReadingsAsPictures) {
  ReadoutState st;
  FakeBar bar;
  bar.labels = false;
  Config cfg;
  cfg.menuBar = {"cpu", "network"};
  Frame f = sample_frame();
  update_menu_bar(st, f, cfg, bar.ops());
  // With labels not drawn, the rebuild asks for separate items even though the config combines
  // them.
  ASSERT_EQ(bar.rebuilds.size(), 1u);
  EXPECT_TRUE(bar.rebuilds[0].second) << "one item per reading";
  bar.items = {"main", "readout-cpu", "readout-network"};
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.rebuilds.size(), 1u);
  // Two ticks give two ring entries, so each reading is built once per tick even when used by both
  // title and face.
  EXPECT_EQ(st.readout_rings["cpu"].size(), 2u) << "one value a tick, not one per use";
  EXPECT_EQ(bar.titles["main"], "CPU 42%  \u21931.5 KB/s") << "kept for hosts that do draw it";
  EXPECT_EQ(bar.titles["readout-cpu"], std::nullopt);
  EXPECT_EQ(bar.tooltips["readout-network"], "\u21931.5 KB/s");
  // Value style splits the text into caption and figure with no ring and no graph.
  EXPECT_EQ(bar.faces["readout-cpu"], (ReadoutFace{"CPU %", "42", {}, false}));
  EXPECT_EQ(bar.faces["readout-network"], (ReadoutFace{"\u2193 KB/s", "1.5", {}, false}));
  EXPECT_EQ(bar.images.count("readout-cpu"), 0u);

  cfg.menuBarSeparate = true;
  cfg.menuBarStyle = "both";
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.rebuilds.size(), 2u);
  EXPECT_EQ(bar.faces["readout-cpu"].figure, "42");
  EXPECT_EQ(bar.faces["readout-cpu"].ring.size(), 3u);
  EXPECT_TRUE(bar.faces["readout-cpu"].graph);

  // Once labels are drawn again, the layout rebuilds and titles return.
  bar.labels = true;  // another panel took over
  update_menu_bar(st, f, cfg, bar.ops());
  EXPECT_EQ(bar.rebuilds.size(), 3u);
  EXPECT_EQ(bar.titles["readout-cpu"], "CPU 42%");
}

// Faces shorten some captions (PRESSURE → PRESS), move the unit into the caption, and keep the
// degree sign with the figure. An absent reading shows an em dash, and graph style empties the
// figure. The ring is copied only when a graph is drawn, and the tooltip restores the full
// caption.
TEST(Readouts, FacesSplitTheTextIntoCaptionAndFigure) {
  struct Case {
    const char* id;
    std::optional<std::string> text;
    const char* style;
    const char* caption;
    const char* figure;
    const char* tooltip;  // where the caption goes when the picture is too small for it
  };
  const std::vector<float> ring = {0.1f, 0.5f};
  for (const Case& c : std::initializer_list<Case>{
           {"cpu", "CPU 7%", "value", "CPU %", "7", "CPU 7%"},
           {"pressure", "PRESSURE 12%", "value", "PRESS %", "12", "PRESSURE 12%"},
           {"network", "\u2193512 B/s", "value", "\u2193 B/s", "512", "\u2193512 B/s"},
           {"disk", "DISK 1.00 GB", "both", "DISK GB", "1.00", "DISK 1.00 GB"},
           {"battery", "80%\u26A1\uFE0E", "value", "BAT \u26A1", "80", "BAT 80%\u26A1\uFE0E"},
           {"battery", "80%", "value", "BAT %", "80", "BAT 80%"},
           {"temperature", "212\u00B0", "value", "TEMP", "212\u00B0", "TEMP 212\u00B0"},
           {"fan", "2400 rpm", "value", "FAN", "2400", "FAN 2400 rpm"},
           {"reclaimable", "\u21BA 512 MB", "value", "\u21BA MB", "512", "\u21BA 512 MB"},
           {"gpu", std::nullopt, "value", "GPU", "\u2014", "GPU \u2014"},
           {"cpu", "CPU 7%", "graph", "CPU %", "", "CPU 7%"},
       }) {
    std::optional<Readout> r;
    if (c.text) r = Readout{*c.text, 0.5f};
    ReadoutFace face = readout_face(c.id, r, c.style, &ring);
    EXPECT_EQ(face.caption, c.caption) << c.id;
    EXPECT_EQ(face.figure, c.figure) << c.id;
    EXPECT_EQ(face.graph, std::string(c.style) != "value");
    EXPECT_EQ(face.ring.size(), face.graph ? 2u : 0u);
    EXPECT_EQ(readout_face_tooltip(c.id, r), c.tooltip) << c.id;
  }
}

}  // namespace
}  // namespace brevolin
