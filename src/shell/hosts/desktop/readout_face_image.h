// A readout's face drawn as alpha masks, one per size a panel may give its icons, so the host
// picks the one that fits its slot instead of shrinking a wide strip.
#pragma once

#include <string>
#include <vector>

#include "menubar/readout_faces.h"
#include "shell/status_notifier.h"

namespace brevolin {

// The sizes of the pictures handed to the host, smallest first.
inline constexpr int kReadoutFaceSizes[] = {16, 22, 24, 32, 48};

// How a status bar shows the readings' pictures.
struct FaceHost {
  // Scales whichever picture it takes to its icons' size, at most this many pixels (0: shows
  // each picture at its own size).
  int shown_at_most = 0;
  // Shrinks the next larger picture to its icons' size, as small as one pixel above the next
  // smaller size.
  bool shrinks_next_larger = false;
};

// How the captions of one row of readings are set, for each size of kReadoutFaceSizes: the font
// size (pixels) every caption of the row fits at, or 0 where any of them could not be read. A
// caption is read where its ink stands at least 7 pixels as the host shows the picture, at the
// least it may show it.
using RowCaptions = std::vector<double>;
RowCaptions row_captions(const std::vector<ReadoutFace>& row, const FaceHost& host = {});

// The font size (pixels) a row's figures share at each size of kReadoutFaceSizes, so a lone
// digit is drawn as large as its neighbour's two: the largest every figure of the row fits at
// with each of its digits an eight, so it holds while the digits change. 0 where no face has a
// figure.
using RowFigures = std::vector<double>;
RowFigures row_figures(const std::vector<ReadoutFace>& row, const RowCaptions& captions);
// What row_figures depends on beyond the captions: the figures' shapes.
std::string row_figures_key(const std::vector<ReadoutFace>& row);

// A face at every size, its caption and figure as the row has them.
std::vector<ItemImage> readout_face_images(const ReadoutFace& face, const RowCaptions& captions,
                                           const RowFigures& figures = {});

// One size; `caption_px` 0 leaves the caption out; `figure_px` 0 fits the figure alone.
ItemImage readout_face_image(const ReadoutFace& face, int size, double caption_px,
                             double figure_px = 0);

}  // namespace brevolin
