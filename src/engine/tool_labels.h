// Display labels of the agent tools, as group subtitles and insight titles show them.
#pragma once

#include <string_view>

#include "model/frame.h"

namespace brevolin {

std::string_view tool_label(SessionTool tool);

}  // namespace brevolin
