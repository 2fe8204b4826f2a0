// What this build of the program cannot do, and why, so the page can say so beside the control
// instead of offering it: a build tree cannot open at login, a build without an update address
// or key cannot look for updates.
#include "commands/command_table.h"
#include "platform/autostart_entry.h"
#include "update/update_check.h"
#include "util/json_writer.h"

BREVOLIN_COMMANDS(build_limits) {
  using namespace brevolin;
  table.main("build_limits", [](CommandContext&, const ArgReader&) {
    json::Writer w;
    w.begin_object();
    w.field("updates", updates_unavailable());
    w.field("launchAtLogin", launch_at_login_unavailable());
    w.end_object();
    return Answer::value(w.take());
  });
}
