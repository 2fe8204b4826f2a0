// Where the program went when no status bar shows its icon: said once, on standard error and in
// a notification, or in the main window when notifications are off or nothing would show them.
#pragma once

namespace brevolin {

struct App;

inline constexpr const char* kNoStatusBarTitle = "Brevolin is running without its icon";
// A later start opens the window of the running copy, over the session bus or, with none,
// through the runtime directory.
inline constexpr const char* kNoStatusBarReopen =
    "No status bar is running to show it. Start Brevolin again to open its window.";
inline constexpr const char* kNoStatusBarNoBusReopen =
    "There is no session bus, so no status bar can show it. Start Brevolin again to open its "
    "window.";
// Nothing can reach it: closing its window quits it.
inline constexpr const char* kNoStatusBarNoBus =
    "There is no session bus, so no status bar can show it and starting Brevolin again can't "
    "open its window. Closing its window quits Brevolin.";

// On the main thread. `bus`: whether there is a session bus; `reopenable`: whether a later
// start can reach this copy.
void tell_no_status_bar(App& app, bool bus, bool reopenable);

}  // namespace brevolin
