// The desktop host, built as a module of its own where GTK and WebKitGTK are installed; the
// program loads it only when it will open windows, so the web host never maps GTK.
#pragma once

#include <memory>

namespace brevolin {

class Shell;
struct AppContext;

// None when no display can be opened; the program then runs on the web host.
std::unique_ptr<Shell> make_desktop_host(const AppContext& context);

}  // namespace brevolin
