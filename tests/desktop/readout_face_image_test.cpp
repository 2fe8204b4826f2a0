// The readings' pictures at the sizes panels give their icons.
#include "shell/hosts/desktop/readout_face_image.h"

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
    EXPECT_EQ(row_captions({face}, 24)[index_of(48)], 0) << face.caption;
  }
}

// One reading with a long caption does not go bare beside others that keep theirs: a row's
// captions are all there at one font size, or all left to the tooltips. A host that shrinks the
// next larger picture to its icons shows the 32 px one as small as 25 px.
TEST(ReadoutFaceImage, EveryReadingOfARowIsCaptionedAlike) {
  const std::vector<ReadoutFace> row = {
      {"CPU %", "99", {}, false}, {"RAM %", "15", {}, false}, {"PRESS %", "12", {}, false}};
  for (bool shrinks : {false, true}) {
    const RowCaptions captions = row_captions(row, 0, shrinks);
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
  EXPECT_EQ(row_captions(row, 0, true)[index_of(48)], 0) << "nor at 48 px shrunk to 33";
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

}  // namespace
}  // namespace brevolin
