/*
 * Wraps POSIX calls for bounded whole-file reads, directory creation, crash-safe file replacement,
 * synced copies, folder moves and the per-user data folder. Each written file is fsynced before it
 * is closed or renamed, and the directory is fsynced after a rename. New files and folders are
 * created exclusively and then given their mode again, because the umask may have narrowed it.
 * move_dir falls back on copy_tree, which recurses and copies each file with copy_file_synced.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "util/unique_fd.h"

namespace brevolin {
namespace {

// "a" gives ".", "/a" gives "/", "/a/b" gives "/a".
std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void sync_dir(const std::string& dir) {
  UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
}

std::optional<std::string> copy_bytes_synced(int in, int out) {
  // Setting the mode on the descriptor makes the copy exactly 0600 whatever the umask.
  if (::fchmod(out, 0600) != 0) return os_error_text(errno);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (n == 0) break;
    // A write may be partial, so each chunk is written until all n bytes are out, retrying after a
    // signal.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return os_error_text(errno);
      }
      done += w;
    }
  }
  if (::fsync(out) != 0) return os_error_text(errno);
  return std::nullopt;
}

// Folders and regular files only: the support folder holds nothing else of ours.
std::optional<std::string> copy_tree(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  // mkdir fails on an existing `to`, so a copy never merges into an old folder; the chmod undoes
  // any umask narrowing.
  if (::mkdir(to.c_str(), 0700) != 0 || ::chmod(to.c_str(), 0700) != 0) return os_error_text(errno);
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    // symlink_status does not follow links, so a link is neither a folder nor a regular file here
    // and is skipped.
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    const std::string name = it->path().filename().string();
    std::optional<std::string> failed;
    if (fs::is_directory(st))
      failed = copy_tree(from + "/" + name, to + "/" + name);
    else if (fs::is_regular_file(st))
      failed = copy_file_synced(from + "/" + name, to + "/" + name);
    if (failed) return failed;
  }
  if (ec) return os_error_text(ec.value());
  sync_dir(to);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> copy_file_synced(const std::string& from, const std::string& to) {
  // O_NOFOLLOW refuses a link at `from`; O_NONBLOCK keeps the open of a FIFO from waiting for a
  // writer.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  if (!in) return os_error_text(errno);
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return os_error_text(errno);
  auto failed = copy_bytes_synced(in.get(), out.get());
  // close is checked because it can report a delayed write error; on any failure the partial copy
  // is unlinked.
  if (!failed && ::close(out.release()) != 0) failed = os_error_text(errno);
  if (failed) ::unlink(to.c_str());
  return failed;
}

std::optional<std::string> move_dir(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    // Both parents are synced so that the new entry and the removal of the old one both persist.
    sync_dir(parent_of(to));
    sync_dir(parent_of(from));
    return std::nullopt;
  }
  if (errno != EXDEV) return os_error_text(errno);
  // Another file system: the copy appears under its own name only once it is whole.
  const std::string partial = to + ".moving";
  std::error_code ec;
  // Clears a partial copy left by an earlier attempt, since copy_tree refuses an existing folder.
  std::filesystem::remove_all(partial, ec);
  auto failed = copy_tree(from, partial);
  if (!failed && ::rename(partial.c_str(), to.c_str()) != 0) failed = os_error_text(errno);
  if (failed) {
    std::filesystem::remove_all(partial, ec);
    return failed;
  }
  sync_dir(parent_of(to));
  // The source goes only after the copy is in place under its own name; an error here is ignored.
  std::filesystem::remove_all(from, ec);
  return std::nullopt;
}

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

bool read_to_end(int fd, std::size_t cap, std::string& out) {
  out.clear();
  std::size_t chunk = 4096;
  // The string grows by one chunk before each read and shrinks to the bytes actually read; chunks
  // double from 4096 up to 1 MiB. Reading stops at `cap` without checking whether more data
  // follows.
  while (out.size() < cap) {
    const std::size_t old = out.size();
    const std::size_t want = std::min(chunk, cap - old);
    out.resize(old + want);
    const ssize_t n = ::read(fd, out.data() + old, want);
    if (n < 0) {
      out.resize(old);
      if (errno == EINTR) continue;
      out.clear();
      return false;
    }
    out.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
    chunk = std::min<std::size_t>(chunk * 2, 1 << 20);
  }
  return true;
}

std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!f) return std::nullopt;
  struct stat st {};
  // A directory, FIFO or device is refused before reading, and the size check rejects an oversized
  // file without reading it.
  if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::nullopt;
  // One byte past the limit tells a file that grew past it from one that ends there.
  std::string out;
  // SIZE_MAX + 1 would wrap to 0, so the cap stays at SIZE_MAX in that case.
  const std::size_t cap = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  if (!read_to_end(f.get(), cap, out) || out.size() > max_bytes) return std::nullopt;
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
    // Each prefix that ends before a '/' is created in turn: for "/a/b" the parts are "/a" and
    // then "/a/b", and the root is skipped.
    pos = dir.find('/', pos + 1);
    std::string part = dir.substr(0, pos);
    if (!part.empty() && part != "/" && ::mkdir(part.c_str(), 0700) != 0) {
      int err = errno;
      if (err != EEXIST) return os_error_text(err);
      // An existing part must be a directory; stat follows links, so a link to a directory also
      // counts.
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return os_error_text(ENOTDIR);
    }
    if (pos == std::string::npos) break;
  }
  return std::nullopt;
}

std::optional<std::string> make_private_dir(const std::string& dir) {
  if (auto error = make_dirs(dir)) return error;
  struct stat st {};
  // lstat does not follow links. Only a folder owned by the effective user whose mode is not
  // already 0700 is changed, and a failed lstat leaves things as they are.
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return os_error_text(errno);
  return std::nullopt;
}

std::optional<std::string> write_file_atomic(const std::string& path, std::string_view bytes) {
  const std::string tmp = path + ".tmp";
  // A leftover from an interrupted save (or a link planted there) is removed, never written
  // through: the new file is created afresh and exclusively.
  ::unlink(tmp.c_str());
  UniqueFd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!f) return os_error_text(errno);
  auto fail = [&](int err) -> std::optional<std::string> {
    // Closes the descriptor first, so the same cleanup serves every step after the open.
    if (f) ::close(f.release());
    ::unlink(tmp.c_str());
    return os_error_text(err);
  };
  // The process umask may have narrowed the mode; the stores are private to the user.
  if (::fchmod(f.get(), 0600) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(f.get()) != 0) return fail(errno);
  if (::close(f.release()) != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable; a failure here leaves a complete file either way.
  UniqueFd d(::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
  return std::nullopt;
}

std::string data_home(const char* home, const char* xdg_data_home) {
  // The base directory rules: a relative XDG_DATA_HOME is invalid and ignored.
  if (xdg_data_home && xdg_data_home[0] == '/') {
    std::string dir = xdg_data_home;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  std::string base = home ? home : "/";
  const char* rest = ".local/share";
  if (base.empty()) return rest;
  if (base.back() != '/') base.push_back('/');
  return base + rest;
}

std::string support_dir_for(const char* home, const char* xdg_data_home) {
  std::string dir = data_home(home, xdg_data_home);
  // No slash is added after a root data folder, so XDG_DATA_HOME="/" gives
  // "/app.brevolin.desktop".
  if (dir != "/") dir.push_back('/');
  return dir + "app.brevolin.desktop";
}

std::string support_dir() {
  return support_dir_for(std::getenv("HOME"), std::getenv("XDG_DATA_HOME"));
}

}  // namespace brevolin
