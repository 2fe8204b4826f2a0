// The application handle: the shell that shows the program and the state it shares. It lives for
// the whole process; worker threads and tasks hold references to it.
#pragma once

namespace brevolin {

class Shell;
struct AppState;

struct App {
  Shell& shell;
  AppState& state;
};

}  // namespace brevolin
