// What says a process is in use whatever its command line looks like: someone is connected to it
// (or it to someone), or it is the program itself, whose page the user is reading. Such a process
// is never offered as left behind, nor as an idle server.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace brevolin {

struct InUseProbe {
  // Holds an established TCP connection now. Reads the process's sockets: asked only about the
  // few processes that would otherwise be offered for stopping.
  std::function<bool(std::int32_t pid)> connected;
  std::int32_t own_pid = 0;  // the program, which serves its own page
};

// Whether any process of a tree (a process and what it started) is in use: a browser whose
// network process holds the connection to a page is in use as a whole.
bool tree_in_use(std::span<const std::int32_t> pids, const InUseProbe& probe);

// Whether a command line holds an argument that begins with `prefix`: a word of its own, never
// text inside another argument.
bool has_argument(std::string_view command, std::string_view prefix);

// Whether a process may be a helper of a multi-process program (a browser's renderer, GPU or
// utility process, an Electron app's helpers), by its command line: a `--type=` argument. It goes
// with the program that started it when it runs that same program (engine/program_helpers.h).
bool is_program_helper(std::string_view command);

}  // namespace brevolin
