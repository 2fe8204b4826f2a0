// A readout's face drawn as alpha masks, one per size a panel may give its icons, so the host
// picks the one that fits its slot instead of shrinking a wide strip.
#pragma once

#include <vector>

#include "menubar/readout_faces.h"
#include "shell/status_notifier.h"

namespace brevolin {

std::vector<ItemImage> readout_face_images(const ReadoutFace& face);

// One size, for tests and for hosts that ask for a single one.
ItemImage readout_face_image(const ReadoutFace& face, int size);

}  // namespace brevolin
