#include "shell/runtime_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brevolin {
namespace {

bool make_private_dir(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat: a symlink planted in a shared directory must not redirect us.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    if (error) *error = path + " is not a private directory of this user";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> prepare_runtime_dir(std::string* error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string path;
  struct stat st {};
  if (xdg && *xdg == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) {
    path = std::string(xdg) + "/app.brevolin.desktop";
  } else {
    path = "/tmp/app.brevolin.desktop-" + std::to_string(getuid());
  }
  if (!make_private_dir(path, error)) return std::nullopt;
  return path;
}

}  // namespace brevolin
