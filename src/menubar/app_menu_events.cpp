#include "menubar/app_menu_events.h"

#include <string>

#include "commands/links.h"
#include "menubar/product_links.h"
#include "program/app.h"
#include "program/shell.h"
#include "program/windows.h"
#include "util/json_writer.h"

namespace brevolin {

void on_menu_event(App& app, std::string_view id) {
  if (id.size() < 2 || id.substr(0, 2) != "m:") return;
  const std::string_view rest = id.substr(2);
  if (rest == "about" || rest == "settings") {
    // There is no About window: the preferences carry the version.
    open_window_at_route(app, "settings");
  } else if (rest == "quit") {
    flush_history(app);
    app.shell.request_exit(0);
  } else if (rest == "website") {
    // A menu item has nowhere to say that nothing opened.
    open_link(kWebsiteAddress, [](const Answer&) {});
  } else if (rest == "support") {
    open_link("mailto:" + std::string(kSupportAddress) + "?subject=Brevolin", [](const Answer&) {});
  } else {
    // The page acts on these; the window is not brought up for them.
    app.shell.emit_to(kWindowLabel, "menu", json::quote(rest));
  }
}

}  // namespace brevolin
