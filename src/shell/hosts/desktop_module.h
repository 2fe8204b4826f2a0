// Loading the desktop host: GTK and WebKitGTK live in a module of their own, mapped only when
// the program opens windows, so the web host stays small and a headless machine needs neither.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brevolin {

class Shell;
struct AppContext;

// The module's file name, looked for in lib/brevolin/ beside or above the executable's folder.
inline constexpr const char* kDesktopModuleName = "brevolin-desktop.so";

// Whether a display the desktop host could open is named and, for a local one, its socket
// exists. The environment's values come as parameters so tests pass their own.
bool display_reachable(const std::string& runtime_dir_env, const std::string& wayland_display,
                       const std::string& x_display,
                       const std::string& x_socket_dir = "/tmp/.X11-unix");

// Where the module may be for an executable in `exe_dir`: the installed lib/brevolin/ first,
// then the build tree's.
std::vector<std::string> desktop_module_candidates(const std::string& exe_dir);

// The desktop host, when the build has one, its module is found and loads, and a display is
// reachable; none otherwise (the reason goes to stderr when the module is there but fails).
std::unique_ptr<Shell> load_desktop_host(const AppContext& context);

}  // namespace brevolin
