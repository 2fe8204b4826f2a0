#include "shell/status_picture_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace brevolin {
namespace {

constexpr std::string_view kRunPrefix = "run-";
constexpr const char* kLockName = ".lock";
// The pictures' names: the item's bus name, then which of its two turns.
constexpr std::string_view kPicturePrefix = "org.kde.StatusNotifierItem-";

bool is_picture(std::string_view name) {
  return name.starts_with(kPicturePrefix) &&
         (name.ends_with(".png") || name.ends_with(".png.part"));
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") out.emplace_back(name);
    }
    ::closedir(dir);
  }
  return out;
}

// A folder of ours, not a link to one elsewhere.
bool own_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The pictures, then the lock, then the folder, which stays when anything else is in it.
void remove_run_folder(const std::string& path) {
  for (const std::string& name : entries(path))
    if (is_picture(name)) ::unlink((path + "/" + name).c_str());
  ::unlink((path + "/" + kLockName).c_str());
  ::rmdir(path.c_str());
}

// The process that named a picture of an earlier build ("…Item-<pid>-<n>-<turn>.png"), which
// had no folder of its own; 0 when the name says none.
pid_t picture_process(std::string_view name) {
  name.remove_prefix(kPicturePrefix.size());
  pid_t pid = 0;
  for (char c : name.substr(0, name.find('-'))) {
    if (c < '0' || c > '9' || pid > 10'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

void clear_ended_picture_runs(const std::string& parent) {
  for (const std::string& name : entries(parent)) {
    const std::string path = parent + "/" + name;
    if (name.starts_with(kRunPrefix)) {
      if (!own_folder(path)) continue;
      // A run holds its lock until it ends; one that never made its lock is not taken for ended.
      UniqueFd lock(::open((path + "/" + kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
      if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) remove_run_folder(path);
    } else if (is_picture(name)) {
      // Only a process that is gone: a live one (or one of another account) may still show it.
      const pid_t pid = picture_process(name);
      if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(path.c_str());
    }
  }
}

std::unique_ptr<StatusPictureFolder> StatusPictureFolder::make(const std::string& parent) {
  if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
  if (!own_folder(parent)) return nullptr;
  clear_ended_picture_runs(parent);
  // Made under another name and locked before it takes its run's name, so a start that clears
  // never finds this run's folder without its lock held.
  std::string made = parent + "/new-XXXXXX";
  if (!::mkdtemp(made.data())) return nullptr;
  UniqueFd lock(::open((made + "/" + kLockName).c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  const std::string path = parent + "/" + std::string(kRunPrefix) + made.substr(made.size() - 6);
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
      ::rename(made.c_str(), path.c_str()) != 0) {
    ::unlink((made + "/" + kLockName).c_str());
    ::rmdir(made.c_str());
    return nullptr;
  }
  return std::unique_ptr<StatusPictureFolder>(
      new StatusPictureFolder(parent, path, std::move(lock)));
}

StatusPictureFolder::StatusPictureFolder(std::string parent, std::string path, UniqueFd lock)
    : parent_(std::move(parent)), path_(std::move(path)), lock_(std::move(lock)) {}

StatusPictureFolder::~StatusPictureFolder() {
  remove_run_folder(path_);
  lock_.reset();
  // Only when empty: another copy's folder keeps it.
  ::rmdir(parent_.c_str());
}

}  // namespace brevolin
