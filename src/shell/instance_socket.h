// How a second launch reaches the running desktop copy where no session bus carries the
// request: the first listens on a socket in the program's private runtime directory (0700,
// ours alone), and a connection there asks it to open its window again. The web host is
// reached through the same directory, by its bridge file.
#pragma once

#include <functional>
#include <string>

#include "shell/reopen_answer.h"

namespace brevolin {

// Listens on the socket in `runtime_dir` for the rest of the process; `on_reopen` runs on the
// thread whose main context was the default when this was called, for each connection of our
// own user. False when the socket cannot be made.
bool listen_for_reopen(const std::string& runtime_dir, std::function<void()> on_reopen);

// Takes the socket away, at the end of the run that listens on it (the copy holding the instance
// lock, so the socket there is its own).
void stop_listening_for_reopen(const std::string& runtime_dir);

// Asks the copy listening in `runtime_dir` and waits for its answer, which comes from its main
// loop (a loaded machine may hold that up for seconds), until `deadline` at most.
ReopenAnswer ask_reopen_over_socket(const std::string& runtime_dir, ReopenDeadline deadline);

}  // namespace brevolin
