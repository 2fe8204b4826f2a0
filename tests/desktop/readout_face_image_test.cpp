// The readings' pictures at the sizes panels give their icons.
#include "shell/hosts/desktop/readout_face_image.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// Rows from the top that hold ink, up to the first empty one.
int first_inked_rows(const ItemImage& image) {
  int rows = 0;
  for (int y = 0; y < image.height; ++y) {
    bool ink = false;
    for (int x = 0; x < image.width; ++x)
      ink = ink || image.rgba[static_cast<std::size_t>((y * image.width + x) * 4 + 3)] > 96;
    if (ink)
      ++rows;
    else if (rows > 0)
      break;
  }
  return rows;
}

// A caption too small to read is left out and the figure takes its room; where there is room,
// it stands at least 7 pixels tall.
TEST(ReadoutFaceImage, CaptionOnlyWhereItCanBeRead) {
  const std::vector<float> ring = {0.2f, 0.6f, 1.0f};
  const ReadoutFace faces[] = {
      {"RAM %", "17", {}, false},
      {"PRESS %", "12", {}, false},
      {"CPU %", "42", ring, true},
      {"\u2193 KB/s", "", ring, true},
  };
  for (const ReadoutFace& face : faces) {
    ReadoutFace bare = face;
    bare.caption.clear();
    for (int size : {16, 22})
      EXPECT_EQ(readout_face_image(face, size), readout_face_image(bare, size))
          << face.caption << " at " << size << " px";
    const ItemImage large = readout_face_image(face, 48);
    EXPECT_NE(large, readout_face_image(bare, 48)) << face.caption;
    EXPECT_GE(first_inked_rows(large), 7) << face.caption;
    // A host that shrinks the largest picture to its small icons gets it without the caption.
    EXPECT_EQ(readout_face_image(face, 48, 24), readout_face_image(bare, 48, 24)) << face.caption;
  }
}

}  // namespace
}  // namespace brevolin
