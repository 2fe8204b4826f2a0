// run: the program's start-up. Prepares the state, builds the application on a shell host and
// runs its event loop; never returns.
#pragma once

namespace brevolin {

[[noreturn]] void run();

}  // namespace brevolin
