// The GLib main loop that both hosts run as "the main thread".
#pragma once

#include <functional>

namespace brevolin {

// Queues work for the main loop. Always queued, even when called on the main thread, so that
// work runs in the order it was posted and never re-enters the caller.
void post_to_main_loop(std::function<void()> work);

// Runs the default main context until `quit_main_loop`. SIGTERM, SIGINT and SIGHUP call
// `on_signal` on the loop (once per signal).
void run_main_loop(const std::function<void()>& on_signal);
void quit_main_loop();

}  // namespace brevolin
