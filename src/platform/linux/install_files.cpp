/*
 * Unpacks a gzip-compressed tar archive into a new folder and then moves the unpacked tree over an
 * installed prefix. make_install_folder creates a uniquely named folder under a parent.
 * unpack_tarball creates `dest` itself, reads the archive one header block at a time through
 * GzReader, and writes folders, regular files and symlinks through directory descriptors opened
 * with O_NOFOLLOW; it refuses paths or links that leave the tree, other entry kinds, and archives
 * over the size or entry limits. swap_in_tree creates missing folders, moves each file it replaces
 * into `backup`, renames the staged files into place, and records every step so that a failure
 * reverses them newest first. Every failure is an InstallFailure whose flag is set only for
 * EACCES, EPERM or EROFS.
 */
#include "platform/install_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "util/tar_header.h"
#include "util/unique_fd.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;

// 2 << 30 is 2 GiB (2,147,483,648 bytes). The limit applies to the sum of every header's declared
// size, including metadata, folder and link entries.
constexpr std::uint64_t kMaxUnpacked = 2ull << 30;  // no install tree comes near this
// Every header read counts, including metadata entries and the end marker. The check runs before
// each read, so headers 0 through 100,000 are accepted and the next one is refused.
constexpr std::size_t kMaxEntries = 100'000;
// Long-name, long-link and pax entries are read whole into a string, so their size is capped
// separately at 1 MiB.
constexpr std::uint64_t kMaxMetaSize = 1 << 20;  // long names and pax headers

// These errors mean the user lacks the right to write or the filesystem is read-only. failure_from
// puts the result into the first field of InstallFailure.
bool denied(int err) { return err == EACCES || err == EPERM || err == EROFS; }

InstallFailure failure_from(int err, const std::string& what) {
  return InstallFailure{denied(err), what + ": " + std::strerror(err)};
}

// Problems with the archive itself never carry the denied flag. For example, "is too large"
// becomes "The update's archive is too large.".
InstallFailure refused(const std::string& why) {
  return InstallFailure{false, "The update's archive " + why + "."};
}

// Owns the gzFile. gzclose also closes the descriptor that was handed to gzdopen, so the caller
// must not close that descriptor again.
struct GzReader {
  gzFile file = nullptr;
  ~GzReader() {
    if (file) gzclose(file);
  }
  // Exactly n bytes, or false.
  bool read(char* out, std::size_t n) {
    while (n > 0) {
      // Each gzread request is capped at 1 MiB so that the length fits gzread's unsigned
      // parameter.
      unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 20));
      int got = gzread(file, out, chunk);
      // A result of 0 (end of data) and a negative result (error) both count as a short read. The
      // bytes already copied into `out` are left there.
      if (got <= 0) return false;
      out += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  bool skip(std::uint64_t n) {
    // Skipping decompresses and throws the data away through an 8 KiB stack buffer. It fails as
    // soon as the stream ends early.
    char buf[8192];
    while (n > 0) {
      std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof buf));
      if (!read(buf, chunk)) return false;
      n -= chunk;
    }
    return true;
  }
};

// Returns the bytes that pad data out to a whole 512-byte tar block. A size of 1000 gives 512 -
// 488 = 24; a size of 1024 gives (512 - 0) % 512 = 0.
std::uint64_t padding(std::uint64_t size) { return (kTarBlock - size % kTarBlock) % kTarBlock; }

// Opens (creating when asked) each folder of `parts` but the last below `root`, never through a
// link: a name that is a link fails with ELOOP/ENOTDIR.
UniqueFd open_parent(int root, const std::vector<std::string>& parts, std::size_t count, int& err) {
  // Walking starts from a duplicate of `root`, so reset() can close each intermediate descriptor
  // without ever closing the caller's root.
  UniqueFd dir(fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count; ++i) {
    // EEXIST is accepted so that existing folders, and folders named by earlier entries, pass
    // through. The openat below then checks that the name really is a folder.
    if (mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      err = errno;
      return {};
    }
    int next = openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      err = errno;
      return {};
    }
    // reset() closes the folder opened one level up before holding the new one.
    dir.reset(next);
  }
  return dir;
}

std::optional<InstallFailure> write_file(GzReader& gz, int dir, const std::string& name,
                                         std::uint64_t size, std::uint32_t mode) {
  // Unlinking first lets the O_EXCL create succeed, and removes a symlink at the name instead of
  // writing through it. If the name is a folder, unlinkat fails and that error is returned.
  if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
    return failure_from(errno, "Couldn't replace " + name);
  // The mode keeps only the read and execute bits of 0755 and always adds owner read and write:
  // 0444 becomes 0644 and 04777 becomes 0755. The process umask still applies on top.
  UniqueFd fd(openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     (mode & 0755) | 0600));
  if (!fd) return failure_from(errno, "Couldn't create " + name);
  std::vector<char> buf(1 << 16);
  while (size > 0) {
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size()));
    // A stream that ends inside the data is reported as an archive problem. The partly written
    // file is left in the folder.
    if (!gz.read(buf.data(), chunk)) return refused("ends in the middle of " + name);
    for (std::size_t done = 0; done < chunk;) {
      ssize_t w = write(fd.get(), buf.data() + done, chunk - done);
      // An interrupted write is retried, and a short write continues from `done` until the whole
      // chunk is written.
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return failure_from(errno, "Couldn't write " + name);
      done += static_cast<std::size_t>(w);
    }
    size -= chunk;
  }
  // The data is flushed to disk before success is reported. A flush error is reported the same way
  // as a write error.
  if (fsync(fd.get()) != 0) return failure_from(errno, "Couldn't write " + name);
  return std::nullopt;
}

}  // namespace

// mkdtemp replaces the six X's in place (std::string::data() is writable), creates the folder with
// mode 0700, and the filled-in path is returned.
std::variant<std::string, InstallFailure> make_install_folder(const std::string& parent) {
  std::string templ = parent + "/.brevolin-update-XXXXXX";
  if (!mkdtemp(templ.data())) return failure_from(errno, "Couldn't make a folder in " + parent);
  return templ;
}

std::optional<InstallFailure> unpack_tarball(const std::string& gz_path, const std::string& dest) {
  // mkdir fails with EEXIST when `dest` already exists, so unpacking only ever writes into a
  // folder it has just created.
  if (mkdir(dest.c_str(), 0700) != 0) return failure_from(errno, "Couldn't make " + dest);
  // Every entry is then created relative to this descriptor rather than by path.
  UniqueFd root(open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return failure_from(errno, "Couldn't open " + dest);
  int fd = open(gz_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failure_from(errno, "Couldn't open the download");
  GzReader gz;
  // On success, gz owns `fd`. gzdopen does not take the descriptor when it fails, which is why it
  // is closed by hand below.
  gz.file = gzdopen(fd, "rb");
  if (!gz.file) {
    close(fd);
    return refused("could not be opened");
  }
  // gzdirect reports data with no gzip header, which zlib would otherwise pass through unchanged.
  if (gzdirect(gz.file)) return refused("is not gzip-compressed");
  // Hold a name or link target taken from a GNU 'L'/'K' entry or a pax 'x' entry until the next
  // real entry uses it.
  std::optional<std::string> long_name, long_link;
  std::uint64_t total = 0;
  for (std::size_t entries = 0;; ++entries) {
    if (entries > kMaxEntries) return refused("holds too many entries");
    char block[kTarBlock];
    // A single zero block ends the archive. Running out of data before one appears is refused.
    if (!gz.read(block, sizeof block)) return refused("ends without its end marker");
    std::string_view view(block, sizeof block);
    if (is_zero_block(view)) {
      // A long name or pax header describes the entry after it; one with none after it is a
      // cut archive.
      if (long_name || long_link) return refused("ends early");
      return std::nullopt;
    }
    auto header = parse_tar_header(view);
    if (!header) return refused("has a damaged header");
    // Declared sizes are added up before any data is read, so an oversized entry is refused before
    // its data is touched.
    total += header->size;
    if (total > kMaxUnpacked) return refused("is too large");
    const char type = header->type;
    // Global pax headers ('g') are read, checked for size and then discarded.
    if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
      if (header->size > kMaxMetaSize) return refused("has an oversized header");
      std::string data(header->size, '\0');
      if (!gz.read(data.data(), data.size()) || !gz.skip(padding(header->size)))
        return refused("ends early");
      // The name is cut at the first NUL byte, so trailing NUL padding in the data is dropped.
      if (type == 'L') long_name = data.substr(0, data.find('\0'));
      if (type == 'K') long_link = data.substr(0, data.find('\0'));
      if (type == 'x') {
        auto pax = parse_pax_records(data);
        if (!pax) return refused("has a damaged header");
        // A pax record overrides a name only for the fields it sets; an earlier 'L' or 'K' value
        // survives otherwise.
        if (pax->path) long_name = pax->path;
        if (pax->link) long_link = pax->link;
      }
      continue;
    }
    // An override applies to exactly one entry and is cleared here so it cannot leak into the
    // next.
    std::string name = long_name.value_or(header->name);
    std::string link = long_link.value_or(header->link);
    long_name.reset();
    long_link.reset();
    auto parts = tree_path(name);
    // Only names that tree_path turns into parts are written anywhere.
    if (!parts) {
      // The archive's own top folder ("./") names nothing to write.
      if (type == '5' && name.find_first_not_of("./") == std::string::npos &&
          name.find("..") == std::string::npos)
        continue;
      return refused("holds a path outside its folder: " + name);
    }
    // Type '0', the old NUL type and '7' are all written as plain files.
    bool regular = type == '0' || type == '\0' || type == '7';
    // A symlink's target is checked against the place where the link itself will sit.
    if (type == '2' && !link_stays_inside(*parts, link))
      return refused("holds a link that leaves its folder: " + name + " -> " + link);
    // Anything else is refused, including hard links, devices and FIFOs.
    if (!regular && type != '5' && type != '2')
      return refused("holds an entry of a kind it may not: " + name);
    int err = 0;
    // A folder entry opens every part, which creates the folder itself; other entries stop one
    // part short. For "bin/tool", parts are {bin, tool} and only "bin" is opened.
    std::size_t folders = type == '5' ? parts->size() : parts->size() - 1;
    UniqueFd dir = open_parent(root.get(), *parts, folders, err);
    if (!dir) {
      // These errors mean a component of the path is a symlink or a file, for example one that an
      // earlier entry created.
      if (err == ELOOP || err == ENOTDIR) return refused("writes through a link: " + name);
      return failure_from(err, "Couldn't unpack " + name);
    }
    if (regular) {
      // write_file consumes exactly header->size bytes of data, and only the padding remains to be
      // skipped.
      if (auto f = write_file(gz, dir.get(), parts->back(), header->size, header->mode)) return f;
      if (!gz.skip(padding(header->size))) return refused("ends early");
      continue;
    }
    // symlinkat fails with EEXIST if anything already has the name.
    if (type == '2' && symlinkat(link.c_str(), dir.get(), parts->back().c_str()) != 0)
      return failure_from(errno, "Couldn't unpack " + name);
    // Folder and link entries write no data, so any data they declare is skipped along with its
    // padding.
    if (!gz.skip(header->size + padding(header->size))) return refused("ends early");
  }
}

// The steps must run in this order: folders, then replaced files, then placement. Everything is
// done by rename, so `staged`, `prefix` and `backup` have to be on one filesystem; otherwise
// rename fails with EXDEV.
std::optional<InstallFailure> swap_in_tree(const std::string& staged, const std::string& prefix,
                                           const std::string& backup) {
  struct Step {
    enum { made_folder, moved_old, placed_new } kind;
    fs::path from, to;  // placed_new / moved_old: renamed from → to; made_folder: `to`
  };
  std::vector<Step> done;
  // Steps are reversed newest first, so files move back before the folders that held them are
  // removed. fs::remove only deletes empty folders, and every error here is ignored.
  auto undo = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      std::error_code ec;
      if (it->kind == Step::made_folder)
        fs::remove(it->to, ec);
      else
        fs::rename(it->to, it->from, ec);
    }
  };
  auto fail = [&](int err, const std::string& what) {
    undo();
    return failure_from(err, what);
  };
  std::error_code ec;
  std::vector<fs::path> leaves, folders;
  // The tree is listed completely before anything moves. Each folder is visited before its
  // contents, so parents come first in `folders`, and symlinked folders are not entered.
  for (fs::recursive_directory_iterator it(staged, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path rel = fs::relative(it->path(), staged);
    // is_directory follows links, so the symlink check comes first. A link to a folder is moved as
    // one item.
    if (it->is_symlink() || !it->is_directory())
      leaves.push_back(rel);
    else
      folders.push_back(rel);
  }
  // A listing error stops the swap before anything in `prefix` has changed.
  if (ec) return failure_from(ec.value(), "Couldn't read the unpacked update");
  for (const auto& rel : folders) {
    fs::path target = fs::path(prefix) / rel;
    // Only folders created here are recorded for undo. Folders that already exist are kept.
    if (mkdir(target.c_str(), 0755) == 0) {
      done.push_back({Step::made_folder, {}, target});
      continue;
    }
    int err = errno;
    struct stat st {};
    // An existing name that is not a folder is reported as ENOTDIR.
    if (err != EEXIST || stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail(err == EEXIST ? ENOTDIR : err, "Couldn't make " + target.string());
  }
  for (const auto& rel : leaves) {
    fs::path target = fs::path(prefix) / rel;
    struct stat st {};
    // lstat makes sure an existing symlink is moved aside as the link itself rather than followed.
    // A folder where a file should go stops the swap.
    if (lstat(target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return fail(EISDIR, "Couldn't replace " + target.string());
      fs::path keep = fs::path(backup) / rel;
      // An error here is ignored, because a missing backup folder also makes the rename below
      // fail, and that failure is reported.
      fs::create_directories(keep.parent_path(), ec);
      if (rename(target.c_str(), keep.c_str()) != 0)
        return fail(errno, "Couldn't replace " + target.string());
      done.push_back({Step::moved_old, target, keep});
    }
    fs::path from = fs::path(staged) / rel;
    if (rename(from.c_str(), target.c_str()) != 0)
      return fail(errno, "Couldn't place " + target.string());
    // Staged files are moved rather than copied, so afterwards `staged` holds only folders.
    done.push_back({Step::placed_new, from, target});
  }
  return std::nullopt;
}

// Errors are swallowed through the error_code, so this never throws and reports nothing.
void remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace brevolin
