// setup_app: turns the built application into a running status-bar app, once, on the main
// thread before the event loop runs.
#pragma once

namespace brevolin {

struct App;

void setup_app(App& app, bool onboarded);

}  // namespace brevolin
