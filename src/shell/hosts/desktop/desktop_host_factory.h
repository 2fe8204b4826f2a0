// The desktop host, built into the program where GTK and WebKitGTK are installed. This is the
// strong definition of the hook that start-up declares weak.
#pragma once

#include <memory>

namespace brevolin {

class Shell;
struct AppContext;

// None when no display can be opened; the program then runs on the web host.
std::unique_ptr<Shell> make_desktop_host(const AppContext& context);

}  // namespace brevolin
