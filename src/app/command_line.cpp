/*
 * Reads this process's argument list from the kernel's NUL-separated copy and answers exact-match
 * flag tests against it. The parameterless launched_at_login rereads the list on each call.
 */
#include "app/command_line.h"

#include "util/files.h"

namespace brevolin {

std::vector<std::string> command_line_arguments() {
  const std::string all = read_file("/proc/self/cmdline").value_or(std::string());
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    // "app\0--login\0" splits into "app" and "--login". The final NUL adds no empty entry, but
    // "a\0\0b" yields an empty middle argument.
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool has_argument(const std::vector<std::string>& arguments, const std::string& flag) {
  for (const auto& a : arguments)
    if (a == flag) return true;
  return false;
}

bool launched_at_login(const std::vector<std::string>& arguments) {
  // The autostart entry carries "--login"; Linux has no login-item launch event to ask.
  return has_argument(arguments, "--login");
}

bool launched_at_login() { return launched_at_login(command_line_arguments()); }

}  // namespace brevolin
