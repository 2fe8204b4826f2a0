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

int write_private_file(const std::string& path, std::string_view bytes) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  std::size_t done = 0;
  while (done < bytes.size() && err == 0) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) unlink(tmp.c_str());
  return err;
}

}  // namespace brevolin
