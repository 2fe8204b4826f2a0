#include "menubar/readout_icons.h"

#include "menubar/menus.h"
#include "menubar/readouts.h"
#include "program/app.h"
#include "program/shell.h"

namespace brevolin {

void remove_stale_readout_icons(App& app, const std::vector<std::string>& ids, bool separate) {
  Shell& shell = app.shell;
  for (std::string_view id : READOUT_IDS) {
    const std::string item = "readout-" + std::string(id);
    if (shell.has_status_item(item)) shell.remove_status_item(item);
  }
  if (!separate) return;
  // Made so that they stand in the list's order: last first where a new item goes before the
  // others, first first where the bar appends.
  std::vector<std::string> order(ids.rbegin(), ids.rend());
  if (shell.status_items_appended()) order.assign(ids.begin(), ids.end());
  for (const std::string& id : order) {
    StatusItemSpec spec;
    spec.id = "readout-" + id;
    spec.is_template = true;
    spec.menu = build_tray_menu();         // a right click on any reading offers the same menu
    (void)shell.create_status_item(spec);  // a failure leaves that reading out of the bar
  }
}

}  // namespace brevolin
