// What a double click on a title bar does, from the desktop's preference.
#pragma once

#include <optional>
#include <string>

namespace brevolin {

enum class DoubleClickAction { zoom, minimize, none };

// `action` is the "AppleActionOnDoubleClick" value, `miniaturize` the
// "AppleMiniaturizeOnDoubleClick" one, each as read_global_preference gives it.
DoubleClickAction decide_double_click(const std::optional<std::string>& action,
                                      const std::optional<std::string>& miniaturize);

}  // namespace brevolin
