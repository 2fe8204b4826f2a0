#include "menubar/readout_icons.h"

#include <algorithm>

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
  // others, first first where the bar appends. Bars that remember their items' places keep
  // them by place, counted from the right end, so a reordered list shows in its new order and
  // a longer one adds its new first place on the left.
  std::vector<std::size_t> order;
  for (std::size_t i = ids.size(); i-- > 0;) order.push_back(i);
  if (shell.status_items_appended()) std::reverse(order.begin(), order.end());
  for (std::size_t i : order) {
    StatusItemSpec spec;
    spec.id = "readout-" + ids[i];
    spec.remembered_as = "readout-" + std::to_string(ids.size() - i);
    // Bars that sort their items by name find them in the list's order, after the icon's
    // "main"; two digits, so the tenth comes after the ninth.
    spec.ordered_as = (i < 9 ? "readout-0" : "readout-") + std::to_string(i + 1);
    spec.is_template = true;
    spec.menu = build_tray_menu();         // a right click on any reading offers the same menu
    (void)shell.create_status_item(spec);  // a failure leaves that reading out of the bar
  }
}

}  // namespace brevolin
