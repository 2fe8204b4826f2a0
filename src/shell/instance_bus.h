// The desktop host's answer to a second launch: it owns the program's name on the session bus,
// and a later launch asks it over the bus to open its window again.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "shell/reopen_answer.h"

namespace brevolin {

// Exports the reopen request and claims the name; `on_reopen` runs on the thread whose main
// context was the default when this was called. Lives for the rest of the process.
void export_instance_reopen(GDBusConnection* bus, std::function<void()> on_reopen);

// Absent when no instance owns the name (a web host, or none at all) or there is no bus.
ReopenAnswer ask_desktop_instance_to_reopen(ReopenDeadline deadline);

}  // namespace brevolin
