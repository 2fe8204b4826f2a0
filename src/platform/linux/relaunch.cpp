#include "platform/relaunch.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brevolin {

void exec_program(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  // Libraries open descriptors without close-on-exec; marking them all keeps them from leaking
  // into the new program while they still work should the exec fail.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  execv(path.c_str(), argv.data());
}

}  // namespace brevolin
