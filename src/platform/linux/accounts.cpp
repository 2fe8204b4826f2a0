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
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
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
    if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) owners.insert(st.st_uid);
  }
  ::closedir(d);
  return {owners.begin(), owners.end()};
}

AccountNameCache::AccountNameCache(Lookup lookup, Clock clock)
    : lookup_(std::move(lookup)), clock_(std::move(clock)) {}

bool AccountNameCache::due(const Entry& e, std::chrono::steady_clock::time_point now) const {
  return now - e.looked_up >= (e.name ? kRefreshAfter : kRetryUnknownAfter);
}

std::optional<std::string> AccountNameCache::kept(std::uint32_t uid) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(uid);
  if (it == entries_.end()) {
    noted_.insert(uid);
    return std::nullopt;
  }
  it->second.asked = now;
  if (due(it->second, now)) noted_.insert(uid);
  return it->second.name;
}

bool AccountNameCache::noted(std::uint32_t uid) const {
  std::lock_guard lock(mutex_);
  return noted_.contains(uid);
}

void AccountNameCache::store(std::uint32_t uid, std::optional<std::string> name) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  auto [it, added] = entries_.try_emplace(uid);
  it->second.name = std::move(name);
  it->second.looked_up = now;
  if (added) it->second.asked = now;
}

void AccountNameCache::look_up_noted(const std::vector<std::uint32_t>& also) {
  std::set<std::uint32_t> wanted(also.begin(), also.end());
  {
    std::lock_guard lock(mutex_);
    wanted.merge(noted_);
    noted_.clear();
    const auto now = clock_();
    std::erase_if(entries_, [&](const auto& e) { return now - e.second.asked >= kForgetAfter; });
  }
  for (std::uint32_t uid : wanted) store(uid, lookup_(uid));
}

std::optional<std::string> AccountNameCache::name(std::uint32_t uid) {
  {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    auto it = entries_.find(uid);
    if (it != entries_.end()) {
      it->second.asked = now;
      if (!due(it->second, now)) return it->second.name;
    }
  }
  std::optional<std::string> found = lookup_(uid);
  store(uid, found);
  return found;
}

}  // namespace brevolin
