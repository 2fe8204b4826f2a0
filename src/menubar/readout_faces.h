// The face a reading shows in its item's own picture (for status-bar hosts that draw no text).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menubar/readouts.h"
#include "model/readout_face.h"

namespace brevolin {

// The face of readout `id` in `style` ("value", "graph" or "both"); an absent reading shows
// "—" as its figure.
ReadoutFace readout_face(std::string_view id, const std::optional<Readout>& readout,
                         std::string_view style, const std::vector<float>* ring);

// What the item's tooltip says: the reading's text with its caption, which small pictures leave
// out ("BAT 80%", "GPU —").
std::string readout_face_tooltip(std::string_view id, const std::optional<Readout>& readout);

}  // namespace brevolin
