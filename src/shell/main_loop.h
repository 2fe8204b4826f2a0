// The GLib main loop that both hosts run as "the main thread".
#pragma once

#include <functional>

#include "program/shell.h"

namespace brevolin {

// Queues work for the main loop. Always queued, even when called on the main thread, so that
// work runs in the order it was posted and never re-enters the caller.
void post_to_main_loop(std::function<void()> work);

// Takes SIGTERM, SIGINT and SIGHUP over from their default (ending the process at once), as
// soon as start-up knows it will run the loop; a signal that arrives before the loop runs is
// kept for it.
void watch_exit_signals();

// Runs the default main context until `quit_main_loop`. The exit signals call `on_signal` on
// the loop (once per signal).
void run_main_loop(std::function<void()> on_signal);
void quit_main_loop();

// The one exit sequence of every host, on the main thread: the first request wins, the run
// events ExitRequested and Exit are delivered, then the loop ends.
void run_exit_sequence(const ShellHandlers& handlers, bool& exiting, int& exit_code, int code);

}  // namespace brevolin
