// A readout's face drawn as alpha masks, one per size a panel may give its icons, so the host
// picks the one that fits its slot instead of shrinking a wide strip.
#pragma once

#include <vector>

#include "menubar/readout_faces.h"
#include "shell/status_notifier.h"

namespace brevolin {

// The sizes of the pictures handed to the host, smallest first.
inline constexpr int kReadoutFaceSizes[] = {16, 22, 24, 32, 48};

// How the captions of one row of readings are set, for each size of kReadoutFaceSizes: the font
// size (pixels) every caption of the row fits at, or 0 where any of them could not be read. A
// caption is read where its ink stands at least 7 pixels as shown: judged at the picture's own
// size, at `shown_at_most` for hosts that scale whichever picture they take down to their icons'
// size, and for hosts that shrink the next larger picture to their icons' size
// (`shrinks_next_larger`) as shrunk to one pixel above the next smaller size, the most it may be.
using RowCaptions = std::vector<double>;
RowCaptions row_captions(const std::vector<ReadoutFace>& row, int shown_at_most = 0,
                         bool shrinks_next_larger = false);

// A face at every size, its caption as the row has it.
std::vector<ItemImage> readout_face_images(const ReadoutFace& face, const RowCaptions& captions);

// One size; `caption_px` 0 leaves the caption out.
ItemImage readout_face_image(const ReadoutFace& face, int size, double caption_px);

}  // namespace brevolin
