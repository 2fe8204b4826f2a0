/*
 * Opens paths only as regular files and reads them whole under a byte limit, with small stat and
 * pread helpers beside. open_regular_file is the gate for read_regular_file: it opens non-blocking
 * so a FIFO cannot stall the open, and it rejects anything fstat does not report as a regular file
 * with EINVAL. read_regular_file grows its buffer by doubling and reports each failure through
 * FileRead's error field.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace brevolin {

UniqueFd open_regular_file(const std::string& path, int& error) {
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    return UniqueFd();
  }
  UniqueFd handle(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return UniqueFd();
  }
  if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
    return UniqueFd();
  }
  return handle;
}

FileRead read_regular_file(const std::string& path, std::size_t max_bytes) {
  FileRead r;
  UniqueFd f = open_regular_file(path, r.error);
  if (!f) return r;
  // Read one byte past the cap so that a file at the cap is told apart from a longer one.
  std::size_t got = 0;
  // Sizes grow toward max_bytes+1. For max_bytes 100000 the buffer starts at 65536 and then
  // becomes 100001.
  r.bytes.resize(std::min<std::size_t>(max_bytes + 1, 64 * 1024));
  for (;;) {
    if (got == r.bytes.size()) {
      // A full buffer of max_bytes+1 bytes already proves the file is too long, so reading stops.
      if (r.bytes.size() > max_bytes) break;
      r.bytes.resize(std::min(r.bytes.size() * 2, max_bytes + 1));
    }
    ssize_t n = ::read(f.get(), r.bytes.data() + got, r.bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      r.bytes.clear();
      return r;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) {
    r.error = EFBIG;
    r.bytes.clear();
    return r;
  }
  r.bytes.resize(got);
  r.ok = true;
  return r;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // A negative st_size is reported as 0.
  return static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

long long read_at(int fd, char* into, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
    // Returns the byte count, 0 at end of file, or -1 with errno set. Interrupted reads are
    // retried.
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace brevolin
