// run: the program's start-up. Prepares the state, builds the application on a shell host and
// runs its event loop; never returns.
#pragma once

#include <memory>

namespace brevolin {

class Shell;
struct AppContext;

[[noreturn]] void run();

// Defined by the desktop host (GTK) when the program is built with it: a host for this display,
// or none when no display can be opened. Absent otherwise, and the web host runs.
[[gnu::weak]] std::unique_ptr<Shell> make_desktop_host(const AppContext& context);

}  // namespace brevolin
