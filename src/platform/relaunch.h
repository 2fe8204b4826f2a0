// Starting the installed program again in place of this process.
#pragma once

#include <string>
#include <vector>

namespace brevolin {

// Replaces the process with `path`, run with `arguments` (the program's own path first). Every
// descriptor but the standard three is closed on the way, so the new program finds its port and
// its instance lock free. Returns only when the program could not be started.
void exec_program(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace brevolin
