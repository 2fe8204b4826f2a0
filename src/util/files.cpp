#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brevolin {
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports the result (close can report a deferred write error).
  int release_close() {
    int r = ::close(fd);
    fd = -1;
    return r;
  }
};

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<std::string> make_dirs(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return os_error_text(ENOTDIR);
  }
  // Walk down from the first missing ancestor.
  std::string::size_type pos = 0;
  for (;;) {
    pos = dir.find('/', pos + 1);
    std::string part = dir.substr(0, pos);
    if (!part.empty() && part != "/" && ::mkdir(part.c_str(), 0700) != 0) {
      int err = errno;
      if (err != EEXIST) return os_error_text(err);
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return os_error_text(ENOTDIR);
    }
    if (pos == std::string::npos) break;
  }
  return std::nullopt;
}

std::optional<std::string> write_file_atomic(const std::string& path, std::string_view bytes) {
  const std::string tmp = path + ".tmp";
  // A leftover from an interrupted save (or a link planted there) is removed, never written
  // through: the new file is created afresh and exclusively.
  ::unlink(tmp.c_str());
  Fd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.fd < 0) return os_error_text(errno);
  auto fail = [&](int err) -> std::optional<std::string> {
    if (f.fd >= 0) f.release_close();
    ::unlink(tmp.c_str());
    return os_error_text(err);
  };
  // The process umask may have narrowed the mode; the stores are private to the user.
  if (::fchmod(f.fd, 0600) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(f.fd) != 0) return fail(errno);
  if (f.release_close() != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable; a failure here leaves a complete file either way.
  Fd d(::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);
  return std::nullopt;
}

std::string support_dir_for_home(const char* home) {
  std::string base = home ? home : "/";
  const char* rest = "Library/Application Support/app.brevolin.desktop";
  if (base.empty()) return rest;
  if (base.back() != '/') base.push_back('/');
  return base + rest;
}

std::string support_dir() { return support_dir_for_home(std::getenv("HOME")); }

}  // namespace brevolin
