#include "menubar/no_status_bar.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "menubar/menus.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/windows.h"

namespace brevolin {

void tell_no_status_bar(App& app, bool bus, bool reopenable) {
  const char* why = !reopenable ? kNoStatusBarNoBus
                    : bus       ? kNoStatusBarReopen
                                : kNoStatusBarNoBusReopen;
  // Neither seen nor reachable once its window is closed: closing it quits instead, and Hide
  // is not offered.
  if (!reopenable) {
    OUT_OF_REACH.store(true, std::memory_order_relaxed);
    app.shell.set_app_menu(build_app_menu(false));
  }
  const std::string line = std::string(kNoStatusBarTitle) + ". " + why;
  std::fprintf(stderr, "%s\n", line.c_str());
  bool notifications = false;
  {
    std::lock_guard lock(app.state.inner.mutex);
    notifications = app.state.inner.value.config.notifications;
  }
  if (notifications && app.shell.can_notify()) {
    app.shell.notify(kNoStatusBarTitle, why);
    return;
  }
  // The window is the one place left to say it; a login start has not opened it.
  if (!WINDOW_VISIBLE.load(std::memory_order_relaxed)) open_window_at_route(app, std::nullopt);
  app.shell.show_notice(kWindowLabel, line);
}

}  // namespace brevolin
