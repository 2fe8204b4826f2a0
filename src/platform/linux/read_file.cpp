/*
 * Opens files read-only with close-on-exec and without taking a controlling terminal, then reads
 * them whole up to a byte cap through read_to_end. The optional-returning functions wrap the
 * into-buffer forms, and read_record_at_into tries one bounded read before falling back to
 * read_to_end.
 */
#include "platform/linux/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.h"
#include "util/unique_fd.h"

namespace brevolin {

std::optional<std::string> read_small_file(const std::string& path, std::size_t cap) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  std::string buf;
  if (!read_to_end(fd.get(), cap, buf)) return std::nullopt;
  return buf;
}

std::optional<std::string> read_file_at(int dirfd, const char* name, std::size_t cap) {
  std::string buf;
  if (!read_file_at_into(dirfd, name, cap, buf)) return std::nullopt;
  return buf;
}

bool read_file_at_into(int dirfd, const char* name, std::size_t cap, std::string& buf) {
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  return read_to_end(fd.get(), cap, buf);
}

bool read_record_at_into(int dirfd, const char* name, std::size_t cap, std::string& buf) {
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  // The first read asks for at most 8192 bytes, or only cap when it is smaller: with cap 1000 it
  // asks for 1000.
  const std::size_t first = std::min<std::size_t>(cap, 8192);
  buf.resize(first);
  ssize_t n;
  do n = ::read(fd.get(), buf.data(), first);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    buf.clear();
    return false;
  }
  buf.resize(static_cast<std::size_t>(n));
  // A count short of the request means the one read got the whole record, for example 600 of 8192
  // bytes.
  if (static_cast<std::size_t>(n) < first) return true;
  std::string rest;
  // The rest is read under the cap less what is already held, so the total never passes cap.
  if (!read_to_end(fd.get(), cap - buf.size(), rest)) return false;
  buf += rest;
  return true;
}

std::optional<std::string> read_link_at(int dirfd, const char* name) {
  char buf[4096];
  const ssize_t n = ::readlinkat(dirfd, name, buf, sizeof buf);
  // A count equal to the buffer size may mean the target was cut, since readlinkat adds no
  // terminator.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;  // error or cut
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace brevolin
