// The readings' pictures at the sizes panels give their icons.
#include "shell/hosts/desktop/readout_face_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace brevolin {
namespace {

std::uint8_t alpha(const ItemImage& image, int x, int y) {
  return image.rgba[static_cast<std::size_t>((y * image.width + x) * 4 + 3)];
}

// Rows from the top that hold ink, up to the first empty one.
int first_inked_rows(const ItemImage& image) {
  int rows = 0;
  for (int y = 0; y < image.height; ++y) {
    bool ink = false;
    for (int x = 0; x < image.width; ++x) ink = ink || alpha(image, x, y) > 96;
    if (ink)
      ++rows;
    else if (rows > 0)
      break;
  }
  return rows;
}

std::size_t index_of(int size) {
  for (std::size_t i = 0; i < std::size(kReadoutFaceSizes); ++i)
    if (kReadoutFaceSizes[i] == size) return i;
  return 0;
}

const std::vector<float> kRing = {0.2f, 0.6f, 1.0f};

// A caption too small to read is left out and the figure takes its room; where there is room,
// it stands at least 7 pixels tall.
TEST(ReadoutFaceImage, CaptionOnlyWhereItCanBeRead) {
  const ReadoutFace faces[] = {
      {"RAM %", "17", {}, false},
      {"PRESS %", "12", {}, false},
      {"CPU %", "42", kRing, true},
      {"\u2193 KB/s", "", kRing, true},
  };
  for (const ReadoutFace& face : faces) {
    const RowCaptions alone = row_captions({face});
    for (int size : {16, 22}) EXPECT_EQ(alone[index_of(size)], 0) << face.caption << " at " << size;
    const ItemImage large = readout_face_image(face, 48, alone[index_of(48)]);
    EXPECT_NE(large, readout_face_image(face, 48, 0)) << face.caption;
    EXPECT_GE(first_inked_rows(large), 7) << face.caption;
    // A host that shrinks the largest picture to its small icons gets it without the caption.
    EXPECT_EQ(row_captions({face}, {.shown_at_most = 24})[index_of(48)], 0) << face.caption;
  }
}

// One reading with a long caption does not go bare beside others that keep theirs: a row's
// captions are all there at one font size, or all left to the tooltips. A host that shrinks the
// next larger picture to its icons shows the 32 px one as small as 25 px.
TEST(ReadoutFaceImage, EveryReadingOfARowIsCaptionedAlike) {
  const std::vector<ReadoutFace> row = {
      {"CPU %", "99", {}, false}, {"RAM %", "15", {}, false}, {"PRESS %", "12", {}, false}};
  for (bool shrinks : {false, true}) {
    const RowCaptions captions = row_captions(row, {.shrinks_next_larger = shrinks});
    ASSERT_EQ(captions.size(), std::size(kReadoutFaceSizes));
    for (std::size_t i = 0; i < captions.size(); ++i) {
      const int size = kReadoutFaceSizes[i];
      if (captions[i] == 0) continue;
      const double scale = shrinks && i > 0 ? (kReadoutFaceSizes[i - 1] + 1.0) / size : 1.0;
      for (const ReadoutFace& face : row)
        EXPECT_GE(first_inked_rows(readout_face_image(face, size, captions[i])) * scale, 6.5)
            << face.caption << " at " << size << (shrinks ? ", shrunk" : "");
    }
    EXPECT_EQ(captions[index_of(32)], 0) << "\"PRESS %\" cannot be read at 32 px";
  }
  EXPECT_EQ(row_captions(row, {.shrinks_next_larger = true})[index_of(48)], 0)
      << "nor at 48 px shrunk to 33";
  EXPECT_GT(row_captions(row)[index_of(48)], 0);
}

// Readings stand side by side on bars that pack their items tight: no ink touches an edge, so
// "99" beside "15" never reads "9915".
TEST(ReadoutFaceImage, ReadingsKeepClearOfTheirSides) {
  const ReadoutFace faces[] = {
      {"CPU %", "100", {}, false}, {"RAM %", "99", kRing, true}, {"CPU %", "", kRing, true}};
  for (const ReadoutFace& face : faces)
    for (int size : kReadoutFaceSizes) {
      const ItemImage image = readout_face_image(face, size, 0);
      for (int y = 0; y < size; ++y)
        for (int x : {0, 1, size - 2, size - 1})
          ASSERT_LE(alpha(image, x, y), 40)
              << face.figure << " at " << size << " px touches its side at " << x << "," << y;
    }
}

// The rows and columns that hold ink, as [first, last] of each.
struct InkBox {
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
  int height() const { return y1 - y0 + 1; }
};
InkBox ink_box(const ItemImage& image) {
  InkBox box;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (alpha(image, x, y) > 96) {
        box.x0 = box.x0 < 0 ? x : std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = box.y0 < 0 ? y : box.y0;
        box.y1 = y;
      }
  return box;
}

// A row's figures share one size: a lone digit is not drawn larger than its neighbour's two, so
// the smallest value never looms largest and two lone digits side by side keep clear room
// between them ("3" and "4" do not read "34"). The size holds while the digits change.
TEST(ReadoutFaceImage, FiguresOfARowShareOneSize) {
  for (bool graph : {false, true}) {
    const std::vector<float> ring = graph ? kRing : std::vector<float>{};
    const std::vector<ReadoutFace> row = {
        {"CPU %", "56", ring, graph}, {"RAM %", "7", ring, graph}, {"PRESS %", "9", ring, graph}};
    const RowCaptions captions = row_captions(row);
    const RowFigures figures = row_figures(row, captions);
    ASSERT_EQ(figures.size(), std::size(kReadoutFaceSizes));
    EXPECT_EQ(row_figures(row, captions), row_figures({{"CPU %", "12", ring, graph},
                                                       {"RAM %", "3", ring, graph},
                                                       {"PRESS %", "4", ring, graph}},
                                                      captions))
        << "the same shapes, the same size";
    for (std::size_t i = 0; i < figures.size(); ++i) {
      const int size = kReadoutFaceSizes[i];
      const std::string at =
          std::string(graph ? "with bars" : "alone") + " at " + std::to_string(size) + " px";
      const InkBox wide = ink_box(readout_face_image(row[0], size, 0, figures[i]));
      for (std::size_t j = 1; j < row.size(); ++j) {
        // Only the figure: without caption and bars, the same face.
        ReadoutFace bare = row[j];
        bare.graph = false;
        ReadoutFace bare_wide = row[0];
        bare_wide.graph = false;
        const InkBox lone = ink_box(readout_face_image(bare, size, 0, figures[i]));
        const InkBox two = ink_box(readout_face_image(bare_wide, size, 0, figures[i]));
        EXPECT_LE(std::abs(lone.height() - two.height()), 1)
            << row[j].figure << " beside " << row[0].figure << " " << at;
        // Lone digits side by side: the room between them is at least a third of a square.
        EXPECT_GE(lone.x0 + (size - 1 - lone.x1), size / 3) << row[j].figure << " " << at;
      }
      EXPECT_GE(wide.x0, 0) << at;
    }
  }
}

// A picture's alpha as a host shows it: scaled to `shown` pixels square as GDK scales.
std::vector<std::uint8_t> shown_alpha(const ItemImage& image, int shown) {
  GdkPixbuf* picture =
      gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                               image.height, image.width * 4, nullptr, nullptr);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, shown, shown, GDK_INTERP_BILINEAR);
  std::vector<std::uint8_t> out;
  const guchar* px = gdk_pixbuf_get_pixels(scaled);
  for (int y = 0; y < shown; ++y)
    for (int x = 0; x < shown; ++x)
      out.push_back(px[y * gdk_pixbuf_get_rowstride(scaled) + x * 4 + 3]);
  g_object_unref(scaled);
  g_object_unref(picture);
  return out;
}

// Two readings side by side on a bar that packs its items tight (Xfce's tray, MATE's
// notification area, gtk-sni-tray) never read as one number: each figure stands on a tile of
// its own, and between the two tiles the panel shows through; the figures keep a size that reads
// (7 rows and more where the bar's icons are 22 px). As each host shows them: Xfce its largest
// picture at 22 px, the others the picture of their size.
TEST(ReadoutFaceImage, ReadingsSideBySideNeverReadAsOneNumber) {
  struct Shown {
    const char* host;
    int picture, shown;
    FaceHost look;
  };
  const Shown hosts[] = {{"Xfce", 48, 22, {.shown_at_most = 22}},
                         {"MATE", 24, 24, {}},
                         {"LXQt", 22, 22, {}},
                         {"gtk-sni-tray", 32, 32, {.shrinks_next_larger = true}},
                         {"gtk-sni-tray shrunk", 32, 25, {.shrinks_next_larger = true}},
                         {"a 48 px bar", 48, 48, {}}};
  const std::vector<std::vector<std::string>> rows = {{"8", "3"}, {"88", "83"}, {"100", "38"}};
  for (const Shown& host : hosts)
    for (const auto& figures : rows) {
      std::vector<ReadoutFace> row;
      for (const std::string& f : figures) row.push_back({"CPU %", f, {}, false});
      const RowCaptions captions = row_captions(row, host.look);
      const RowFigures sizes = row_figures(row, captions);
      const std::size_t i = index_of(host.picture);
      // The two pictures as shown, side by side with no room between them.
      std::vector<std::vector<std::uint8_t>> shown;
      for (const ReadoutFace& face : row)
        shown.push_back(
            shown_alpha(readout_face_image(face, host.picture, captions[i], sizes[i]), host.shown));
      const int n = host.shown;
      const auto column = [&](int x, int threshold) {
        int rows_over = 0;
        for (int y = 0; y < n; ++y)
          if (shown[static_cast<std::size_t>(x / n)][static_cast<std::size_t>(y * n + x % n)] >
              threshold)
            ++rows_over;
        return rows_over;
      };
      const std::string at =
          std::string(host.host) + ", \"" + figures[0] + "\" beside \"" + figures[1] + "\"";
      // Each figure stands on a tile that fills most of its square.
      for (std::size_t k = 0; k < 2; ++k) {
        const auto covered =
            std::count_if(shown[k].begin(), shown[k].end(), [](std::uint8_t a) { return a > 12; });
        EXPECT_GE(covered * 10, n * n * 7) << at << ": figure " << k << " stands on no tile";
      }
      // The panel shows through between the tiles: columns with no more than a trace of alpha.
      int clear = 0, clear_run = 0;
      for (int x = n - n / 4; x < n + n / 4; ++x) {
        clear_run = column(x, 12) == 0 ? clear_run + 1 : 0;
        clear = std::max(clear, clear_run);
      }
      EXPECT_GE(clear, 2) << at << ": the tiles run together";
      // The figures' ink stays on their tiles, and each reads.
      for (std::size_t k = 0; k < 2; ++k) {
        int x0 = n, x1 = -1, y0 = n, y1 = -1;
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x)
            if (shown[k][static_cast<std::size_t>(y * n + x)] > 128) {
              x0 = std::min(x0, x), x1 = std::max(x1, x);
              y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        EXPECT_GE(x0, 2) << at << ": figure " << k << " leaves its tile";
        EXPECT_LE(x1, n - 3) << at << ": figure " << k << " leaves its tile";
        EXPECT_GE(y1 - y0 + 1, n >= 22 ? 7 : 5) << at << ": figure " << k << " is too small";
      }
    }
}

}  // namespace
}  // namespace brevolin
