// dispatch_command: the handler of every page call that the shell hands over.
#pragma once

#include "program/shell.h"

namespace brevolin {

struct App;
class CommandTable;

// Answers the call (at once for main-thread commands, from the task pool for the others) and
// returns true; returns false without answering for a name outside the table. Called on the
// main thread.
bool dispatch_command(App& app, CommandCall& call);
bool dispatch_command(App& app, const CommandTable& table, CommandCall& call);

}  // namespace brevolin
