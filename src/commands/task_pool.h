// The async runtime for the long commands: work runs on pool threads, never on the main loop.
// The pool grows on demand so that a few long waits (an action's settle time) cannot starve a
// short task, and idle threads leave after a while.
#pragma once

#include <functional>

namespace brevolin {

void run_task(std::function<void()> work);

}  // namespace brevolin
