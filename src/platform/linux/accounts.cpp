/*
 * Reads account data from the system: the user name of a uid from the password database, and the
 * uids that own a process under roots.proc.
 */
#include "platform/accounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "util/unique_fd.h"

namespace brevolin {

std::optional<std::string> account_name(std::uint32_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, and 4096 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  // An error, no entry or an empty name all give none.
  if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buf.data(), buf.size(), &found) != 0 ||
      !found || !found->pw_name || !*found->pw_name)
    return std::nullopt;
  return std::string(found->pw_name);
}

std::vector<std::uint32_t> process_owners(const Roots& roots) {
  std::set<std::uint32_t> owners;
  UniqueFd proc(::open(roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc) return {};
  DIR* d = ::fdopendir(proc.release());
  if (!d) return {};
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    std::int32_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only whole positive numbers name process folders; "self" and other entries fail the parse.
    if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0) continue;
    struct stat st {};
    // The folder's owner is taken as the process's; a process that exits during the listing makes
    // fstatat fail and is skipped.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) owners.insert(st.st_uid);
  }
  ::closedir(d);
  // The set makes the uids unique and sorted.
  return {owners.begin(), owners.end()};
}

}  // namespace brevolin
