// The program's own command line, read back from the kernel so that the parts that need it
// (the login-launch test, the choice of host) do not have it handed down.
#pragma once

#include <string>
#include <vector>

namespace brevolin {

// Every argument, the program's path first; empty when unreadable.
std::vector<std::string> command_line_arguments();

// True when an argument is exactly "--login" (the program's path included).
bool launched_at_login(const std::vector<std::string>& arguments);
bool launched_at_login();

bool has_argument(const std::vector<std::string>& arguments, const std::string& flag);

}  // namespace brevolin
