#include "shell/hosts/desktop/readout_face_image.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace brevolin {
namespace {

// Captions smaller than this many pixels of ink cannot be read; the tooltip carries them then.
constexpr double kLegibleCaption = 7;

// Each reading stands on a faint tile of its own, clear of the square's edges, so two readings
// side by side never read as one number ("8" and "3" as "83", "99" and "15" as "9915") however
// tight the bar packs its items, while each figure keeps its size.
constexpr double kTileAlpha = 0.15;
int tile_inset(int size) { return std::max(1, size / 16); }

// Room kept clear on each side of the ink: the tile's inset and a pixel of the tile.
int side_margin(int size) { return tile_inset(size) + 1; }
// The bars stand on the tile, clear of its rounded corners.
int bars_bottom(int size) { return size - tile_inset(size) - size / 24; }

void draw_tile(cairo_t* cr, int size) {
  const double inset = tile_inset(size), side = size - 2 * inset;
  const double r = side * 0.2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, inset + side - r, inset + r, r, -M_PI / 2, 0);
  cairo_arc(cr, inset + side - r, inset + side - r, r, 0, M_PI / 2);
  cairo_arc(cr, inset + r, inset + side - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, inset + r, inset + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, kTileAlpha);
  cairo_fill(cr);
}

// `text` set at the largest size (at most `max_px`, 0 for no limit) whose ink fits a band
// `height` pixels high and the square's width less its margins; bold condensed digits read best
// at panel sizes.
struct FittedText {
  PangoLayout* layout = nullptr;
  PangoRectangle ink{}, logical{};
  double px = 0;
  FittedText(const FittedText&) = delete;
  FittedText& operator=(const FittedText&) = delete;
  FittedText(cairo_t* cr, const cairo_font_options_t* options, const std::string& text, int size,
             double height, double max_px = 0) {
    if (text.empty() || height < 3) return;
    layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    pango_layout_context_changed(layout);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    pango_font_description_set_stretch(font, PANGO_STRETCH_CONDENSED);
    const double width = size - side_margin(size) * 2;
    // The ink of capitals and digits is about 0.73 of the pixel size; start there and shrink.
    px = height / 0.73;
    if (max_px > 0) px = std::min(px, max_px);
    for (int step = 0; step < 40; ++step) {
      pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
      pango_layout_set_font_description(layout, font);
      pango_layout_get_pixel_extents(layout, &ink, &logical);
      if ((ink.width <= width && ink.height <= height + 0.5) || px < 5) break;
      px *= 0.94;
    }
    pango_font_description_free(font);
  }
  ~FittedText() {
    if (layout) g_object_unref(layout);
  }
  // Whether it can be read once the picture is shown `scale` times its size.
  bool legible(double scale) const { return layout && ink.height * scale >= kLegibleCaption; }

  // Centred in the band [top, top + height) of a square `size` wide.
  void draw(cairo_t* cr, int size, double top, double height) const {
    if (!layout) return;
    double x = (size - ink.width) / 2.0 - ink.x;
    double y = top + (height - ink.height) / 2.0 - ink.y;
    cairo_move_to(cr, std::round(x), std::round(y));
    pango_cairo_show_layout(cr, layout);
  }
};

void draw_fitted_text(cairo_t* cr, const cairo_font_options_t* options, const std::string& text,
                      int size, double top, double height, double max_px = 0) {
  FittedText(cr, options, text, size, height, max_px).draw(cr, size, top, height);
}

// The newest bars that fit, right-aligned over a faint base line, as the graph icon draws them.
void draw_bars(cairo_t* cr, const std::vector<float>& ring, int size, double top, double height) {
  if (height < 3) return;
  const int margin = side_margin(size);
  const int bar = std::max(1, size / 12), gap = 1;
  const double base = std::max(1.0, std::round(size / 22.0));
  const double bottom = top + height;
  cairo_set_source_rgba(cr, 1, 1, 1, 70.0 / 255.0);
  cairo_rectangle(cr, margin, bottom - base, size - 2 * margin, base);
  cairo_fill(cr);
  const int fit = (size - 2 * margin + gap) / (bar + gap);
  const int n = std::min<int>(fit, static_cast<int>(ring.size()));
  const double room = height - base - 1;
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  for (int i = 0; i < n; ++i) {
    float v = ring[ring.size() - static_cast<std::size_t>(n) + static_cast<std::size_t>(i)];
    if (!(v > 0)) v = 0;
    double h = std::clamp(std::round(v * room), 1.0, room);
    double x = size - margin - (n - i) * (bar + gap) + gap;
    cairo_rectangle(cr, x, bottom - base - 1 - h, bar, h);
  }
  cairo_fill(cr);
}

// The caption's band: the top of the square, over the figure or the bars.
double caption_band(const ReadoutFace& face, int size) {
  const bool figure = !face.figure.empty();
  return std::round(size * (figure && face.graph ? 0.27 : 0.30));
}

struct Band {
  double top = 0, height = 0;
};

// The figure's band: above the bars when there are bars, under the caption when there is one.
Band figure_band(const ReadoutFace& face, int size, bool captioned) {
  const double s = size;
  if (face.graph) {
    const double top = captioned ? std::round(s * 0.30) : 0;
    return {top, std::round(s * 0.74) - top - std::round(s * 0.04)};
  }
  const double top = captioned ? std::round(s * 0.36) : 0;
  return {top, s - top};
}

// A figure as wide as it may grow while its number of digits holds: every digit an eight.
std::string widest_shape(std::string figure) {
  for (char& c : figure)
    if (c >= '0' && c <= '9') c = '8';
  return figure;
}

cairo_font_options_t* font_options() {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  return options;
}

// The least a host shows a picture at, as a share of its own size; `smaller` is the next
// smaller size handed over (12, the smallest icons a bar gives, below the first).
double shown_scale(const FaceHost& host, int size, int smaller) {
  double scale = host.shown_at_most > 0 ? std::min(1.0, double(host.shown_at_most) / size) : 1.0;
  if (host.shrinks_next_larger) scale = std::min(scale, double(smaller + 1) / size);
  return scale;
}

constexpr int kSmallestIcons = 12;

}  // namespace

RowCaptions row_captions(const std::vector<ReadoutFace>& row, const FaceHost& host) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = font_options();
  RowCaptions out;
  int smaller = kSmallestIcons;
  for (int size : kReadoutFaceSizes) {
    const double scale = shown_scale(host, size, smaller);
    smaller = size;
    // The font size the longest caption fits at sets them all; every one must then be read.
    double px = row.empty() ? 0 : 1e9;
    for (const ReadoutFace& face : row) {
      const FittedText fitted(cr, options, face.caption, size, caption_band(face, size));
      px = fitted.layout ? std::min(px, fitted.px) : 0;
    }
    for (const ReadoutFace& face : row)
      if (px > 0 &&
          !FittedText(cr, options, face.caption, size, caption_band(face, size), px).legible(scale))
        px = 0;
    out.push_back(px);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

RowFigures row_figures(const std::vector<ReadoutFace>& row, const RowCaptions& captions) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = font_options();
  RowFigures out;
  std::size_t i = 0;
  for (int size : kReadoutFaceSizes) {
    const bool captioned = i < captions.size() && captions[i] > 0;
    ++i;
    // The figure that fits only the smallest size sets them all, so a lone digit does not loom
    // over a wider neighbour.
    double px = 0;
    for (const ReadoutFace& face : row) {
      if (face.figure.empty()) continue;
      const Band band = figure_band(face, size, captioned);
      const FittedText fitted(cr, options, widest_shape(face.figure), size, band.height);
      if (fitted.layout) px = px > 0 ? std::min(px, fitted.px) : fitted.px;
    }
    out.push_back(px);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

std::string row_figures_key(const std::vector<ReadoutFace>& row) {
  std::string key;
  for (const ReadoutFace& face : row) key += widest_shape(face.figure) + '\x1f';
  return key;
}

ItemImage readout_face_image(const ReadoutFace& face, int size, double caption_px,
                             double figure_px) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = font_options();
  draw_tile(cr, size);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);

  const double s = size;
  const bool figure = !face.figure.empty();
  // Without a caption the figure and the bars take the whole square.
  const bool captioned = caption_px > 0;
  const double band = caption_band(face, size);
  if (captioned)
    FittedText(cr, options, face.caption, size, band, caption_px).draw(cr, size, 0, band);
  if (figure) {
    const Band band = figure_band(face, size, captioned);
    draw_fitted_text(cr, options, face.figure, size, band.top, band.height, figure_px);
    if (face.graph) {
      const double bars = std::round(s * 0.74);
      draw_bars(cr, face.ring, size, bars, bars_bottom(size) - bars);
    }
  } else {
    const double top = captioned ? std::round(s * 0.38) : 0;
    draw_bars(cr, face.ring, size, top, bars_bottom(size) - top);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  ItemImage image;
  image.width = image.height = size;
  image.rgba.assign(static_cast<std::size_t>(size * size * 4), 0);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // ARGB32 in native order: alpha is the high byte of each 32-bit pixel.
      std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      image.rgba[static_cast<std::size_t>((y * size + x) * 4 + 3)] =
          static_cast<std::uint8_t>(px >> 24);
    }
  cairo_surface_destroy(surface);
  return image;
}

std::vector<ItemImage> readout_face_images(const ReadoutFace& face, const RowCaptions& captions,
                                           const RowFigures& figures) {
  std::vector<ItemImage> images;
  std::size_t i = 0;
  for (int size : kReadoutFaceSizes) {
    images.push_back(readout_face_image(face, size, i < captions.size() ? captions[i] : 0,
                                        i < figures.size() ? figures[i] : 0));
    ++i;
  }
  return images;
}

}  // namespace brevolin
