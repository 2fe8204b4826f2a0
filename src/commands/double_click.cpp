/*
 * Maps the two title-bar double-click preferences to an action, and the first preference takes
 * precedence when it is set.
 */
#include "commands/double_click.h"

namespace brevolin {

DoubleClickAction decide_double_click(const std::optional<std::string>& action,
                                      const std::optional<std::string>& miniaturize) {
  if (action) {
    if (*action == "Minimize") return DoubleClickAction::minimize;
    if (*action == "None") return DoubleClickAction::none;
    // Any other value of the first preference zooms, and the second preference is not consulted.
    return DoubleClickAction::zoom;
  }
  if (miniaturize && *miniaturize == "1") return DoubleClickAction::minimize;
  return DoubleClickAction::zoom;
}

}  // namespace brevolin
