#include "sampler/menu_bar_step.h"

#include "shell/shell.h"

namespace brevolin {

void update_menu_bar(Shell& shell, const Frame&, const Config&) {
  // The readout texts and gauges come with the desktop host's status-bar item.
  shell.update_status_item({"main", "", "Brevolin"});
}

}  // namespace brevolin
