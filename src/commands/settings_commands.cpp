// The page's settings commands: read and write config.json, snooze an insight. The bodies live
// with the settings store; this file routes the calls to them.
#include "commands/command_table.h"
#include "platform/autostart_entry.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/shell.h"
#include "program/windows.h"
#include "store/config_commands.h"
#include "util/files.h"

namespace brevolin {
namespace {

ConfigPlace place_of(App& app) {
  ConfigPlace place =
      config_place(support_dir(), system_login_item(), app.state.inner.mutex,
                   app.state.inner.value.config, app.state.inner.value.unreadable_stores.get());
  // Every window holds its own copy of the settings; each learns of a change at once.
  place.announce = [&app](const std::string& config) { app.shell.emit_all("config", config); };
  return place;
}

}  // namespace
}  // namespace brevolin

BREVOLIN_COMMANDS(settings) {
  using namespace brevolin;
  table.main("get_config",
             [](CommandContext& c, const ArgReader&) { return get_config(place_of(c.app)); });
  table.main("set_config", [](CommandContext& c, const ArgReader& args) {
    ConfigPlace place = place_of(c.app);
    Answer answer = set_config(place, args.object());
    // Welcome waits for the first window of a first run; once the first run is over (finished
    // in another window), the next window opens on the interface instead.
    if (answer.ok && place.stored().onboarded) forget_pending_route("welcome");
    return answer;
  });
  table.main("snooze_insight", [](CommandContext& c, const ArgReader& args) {
    std::string id = args.text("id");
    std::uint64_t hours = args.unsigned64("hours");
    return snooze_insight(place_of(c.app), id, hours);
  });
}
