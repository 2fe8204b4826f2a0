// Whatever names the group that uses the most of a figure (the verdict, the history's tops, the
// heat and memory findings) names it by this one rule, the page's too: the app with the largest
// figure, of equal figures the later in list order; the OS's own processes instead when together
// they use more than that app (or when there is no app and they use any).
#pragma once

#include <optional>
#include <vector>

#include "model/frame.h"

namespace brevolin {

// `figure(group)` gives the group's value as a double, or no value when the group is no candidate
// for this figure (the program's own group where it is left out, a figure that was not read).
template <typename Figure>
const Group* using_the_most(const std::vector<Group>& groups, Figure figure) {
  const Group* app = nullptr;
  double app_value = 0;
  const Group* os = nullptr;
  double os_value = 0;
  for (const Group& g : groups) {
    const std::optional<double> v = figure(g);
    if (!v) continue;
    if (g.kind == GroupKind::system) {
      if (os == nullptr) {
        os = &g;
        os_value = *v;
      }
    } else if (app == nullptr || !(app_value > *v)) {
      app = &g;
      app_value = *v;
    }
  }
  if (os != nullptr && os_value > app_value) return os;
  return app;
}

}  // namespace brevolin
