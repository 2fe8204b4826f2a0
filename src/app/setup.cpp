/*
 * Brings the application up on the main thread. setup_app turns off regular activation, installs
 * the app menu and a status item, starts the worker threads, and then opens the first window
 * depending on onboarding and how the program was launched. start_threads spawns the sampler,
 * network poller, mixer and update threads in sequence.
 */
#include "app/setup.h"

#include <cstdlib>

#include "app/command_line.h"
#include "app/sampler_loop.h"
#include "audio/mixer_loop.h"
#include "menubar/icon_folder.h"
#include "menubar/menus.h"
#include "menubar/tray_icon_image.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/shell.h"
#include "program/windows.h"
#include "sampler/network_poller.h"
#include "update/move_to_applications.h"
#include "update/update_loop.h"
#include "util/threads.h"

namespace brevolin {

bool start_threads(App& app, const SpawnWorker& spawn) {
  // The && chain short-circuits, so a failed spawn leaves every later thread unstarted.
  const bool started = spawn("brevolin-sampler", "spawn sampler", [&app] { sampler_loop(app); }) &&
                       spawn("brevolin-nettop", "spawn nettop",
                             [&app] {
                               NetRatesHolder rates;
                               BluetoothHolder bluetooth;
                               {
                                 // Both holders are copied under the inner lock; the poller then
                                 // works through its own copies without taking that lock.
                                 std::lock_guard lock(app.state.inner.mutex);
                                 rates = app.state.inner.value.net_rates;
                                 bluetooth = app.state.inner.value.bluetooth_state;
                               }
                               network_poller_loop(std::move(rates), std::move(bluetooth));
                             }) &&
                       spawn("brevolin-mixer", "spawn mixer", [] { mixer_loop(); }) &&
                       spawn("brevolin-update", "spawn update check", [&app] { update_loop(app); });
  if (!started) app.shell.request_exit(1);
  return started;
}

void setup_app(App& app, bool onboarded) {
  // Ends the process after a move; on Linux no copy runs from a disk image or a translocated place.
  move_to_applications();
  app.shell.set_regular_activation(false);
  app.shell.set_app_menu(build_app_menu());
  StatusItemSpec tray;
  tray.id = "main";
  tray.tooltip = "Brevolin";
  tray.rgba = main_tray_icon_image();
  tray.width = tray.height = TRAY_ICON_SIZE;
  tray.is_template = true;
  tray.icon_name = kStatusIconName;
  tray.menu = build_tray_menu();
  // Without a status-bar host the program runs on without its icon.
  (void)app.shell.create_status_item(tray);
  // When a thread failed to start, no window is opened, since the shell has already been asked to
  // end.
  if (!start_threads(app, spawn_or_report)) return;

  // A first run always shows the welcome route. After onboarding, a login launch or either
  // variable being set opens nothing; otherwise the default route opens.
  if (!onboarded) {
    open_window_at_route(app, "welcome");
  } else if (launched_at_login() || std::getenv("BREVOLIN_WINDOW") ||
             std::getenv("BREVOLIN_SHOW")) {
    // No window: a login launch, or a caller that asked for none.
  } else {
    open_window_at_route(app, std::nullopt);
  }
}

}  // namespace brevolin
