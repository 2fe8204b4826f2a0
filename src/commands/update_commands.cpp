// The page's update commands: the status, a check, and the install that restarts the program.
#include <chrono>
#include <thread>

#include "commands/command_table.h"
#include "program/app.h"
#include "update/update_check.h"
#include "update/update_status.h"

BREVOLIN_COMMANDS(update) {
  using namespace brevolin;
  table.main("update_state", [](CommandContext&, const ArgReader&) {
    return Answer::value(serialize_update_status(snapshot_update_status()));
  });
  table.blocking("check_update", [](CommandContext& c, const ArgReader&) {
    return Answer::value(serialize_update_status(check_for_update(c.app)));
  });
  table.blocking("install_update", [](CommandContext& c, const ArgReader&) {
    if (auto error = install_update(c.app)) return Answer::error(*error);
    // The program is restarting: this call is never answered.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  });
}
