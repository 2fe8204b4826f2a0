// A readout's face drawn as alpha masks, one per size a panel may give its icons, so the host
// picks the one that fits its slot instead of shrinking a wide strip.
#pragma once

#include <vector>

#include "menubar/readout_faces.h"
#include "shell/status_notifier.h"

namespace brevolin {

// A caption is drawn only where it can be read: judged at the picture's own size, or at
// `shown_at_most` for hosts that scale whichever picture they take down to their icons' size.
std::vector<ItemImage> readout_face_images(const ReadoutFace& face, int shown_at_most = 0);

// One size, for tests and for hosts that ask for a single one.
ItemImage readout_face_image(const ReadoutFace& face, int size, int shown_at_most = 0);

}  // namespace brevolin
