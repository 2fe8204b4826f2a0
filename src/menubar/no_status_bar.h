// Where the program went when no status bar shows its icon: said once, on standard error and in
// a notification, or in the main window when notifications are off or nothing would show them.
#pragma once

namespace brevolin {

struct App;

inline constexpr const char* kNoStatusBarTitle = "Brevolin is running without its icon";
// A later start opens the window of the running copy; without a session bus it cannot reach it.
inline constexpr const char* kNoStatusBarReopen =
    "No status bar is running to show it. Start Brevolin again to open its window.";
inline constexpr const char* kNoStatusBarNoBus =
    "There is no session bus, so no status bar can show it and starting Brevolin again can't "
    "open its window. Quit with Ctrl+Q to end it.";

// On the main thread.
void tell_no_status_bar(App& app, bool reopenable);

}  // namespace brevolin
