/*
 * Builds the real LoginItem by routing its status read and its switch to the autostart entry
 * functions.
 */
#include "store/login_item.h"

#include "platform/autostart_entry.h"

namespace brevolin {

bool read_login_item_status() { return login_item_enabled(); }

LoginItem system_login_item() {
  LoginItem item;
  item.read_status = read_login_item_status;
  item.set_launch_at_login = [](bool enable) { return set_launch_at_login(enable); };
  return item;
}

}  // namespace brevolin
