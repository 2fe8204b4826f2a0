#include "shell/hosts/desktop/readout_face_image.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace brevolin {
namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48};

// Captions smaller than this many pixels of ink cannot be read; the tooltip carries them then.
constexpr double kLegibleCaption = 7;

// `text` set at the largest size whose ink fits a band `height` pixels high and the square's
// width; bold condensed digits read best at panel sizes.
struct FittedText {
  PangoLayout* layout = nullptr;
  PangoRectangle ink{}, logical{};
  FittedText(const FittedText&) = delete;
  FittedText& operator=(const FittedText&) = delete;
  FittedText(cairo_t* cr, const cairo_font_options_t* options, const std::string& text, int size,
             double height) {
    if (text.empty() || height < 3) return;
    layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    pango_layout_context_changed(layout);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    pango_font_description_set_stretch(font, PANGO_STRETCH_CONDENSED);
    const double width = size - std::max(1.0, size / 16.0) * 2;
    // The ink of capitals and digits is about 0.73 of the pixel size; start there and shrink.
    double px = height / 0.73;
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
                      int size, double top, double height) {
  FittedText(cr, options, text, size, height).draw(cr, size, top, height);
}

// The newest bars that fit, right-aligned over a faint base line, as the graph icon draws them.
void draw_bars(cairo_t* cr, const std::vector<float>& ring, int size, double top, double height) {
  if (height < 3) return;
  const int margin = std::max(1, size / 16);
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

}  // namespace

ItemImage readout_face_image(const ReadoutFace& face, int size, int shown_at_most) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);

  const double s = size;
  const bool figure = !face.figure.empty();
  // The caption's band, and whether what fits there can be read; if not, the figure and the
  // bars take the whole square.
  const double band = std::round(s * (figure && face.graph ? 0.27 : 0.30));
  const FittedText caption(cr, options, face.caption, size, band);
  const bool captioned =
      caption.legible(shown_at_most > 0 ? std::min(1.0, double(shown_at_most) / size) : 1.0);
  if (captioned) caption.draw(cr, size, 0, band);
  if (figure && face.graph) {
    const double top = captioned ? std::round(s * 0.30) : 0;
    const double bars = std::round(s * 0.74);
    draw_fitted_text(cr, options, face.figure, size, top, bars - top - std::round(s * 0.04));
    draw_bars(cr, face.ring, size, bars, s - bars);
  } else if (figure) {
    const double top = captioned ? std::round(s * 0.36) : 0;
    draw_fitted_text(cr, options, face.figure, size, top, s - top);
  } else {
    const double top = captioned ? std::round(s * 0.38) : 0;
    draw_bars(cr, face.ring, size, top, s - top);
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

std::vector<ItemImage> readout_face_images(const ReadoutFace& face, int shown_at_most) {
  std::vector<ItemImage> images;
  for (int size : kSizes) images.push_back(readout_face_image(face, size, shown_at_most));
  return images;
}

}  // namespace brevolin
