// setup_app: turns the built application into a running status-bar app, once, on the main
// thread before the event loop runs.
#pragma once

#include <functional>
#include <string_view>

namespace brevolin {

struct App;

void setup_app(App& app, bool onboarded);

// Starts the four worker threads in order through `spawn` (spawn_or_report in the program).
// At the first that does not start, the rest are not started and the program is asked to end
// with exit code 1 through the shell, which writes the history and removes its bridge file;
// ending it from here would tear down state the started threads still use. False then.
using SpawnWorker = std::function<bool(std::string_view name, std::string_view message,
                                       std::function<void()> body)>;
bool start_threads(App& app, const SpawnWorker& spawn);

}  // namespace brevolin
