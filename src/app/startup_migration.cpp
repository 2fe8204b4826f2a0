/*
 * Carries earlier support directories and launch agents over to the current names at start-up. It
 * works directly through stat, rename, rmdir and unlink. below and parent_of build the paths, and
 * remove_if_empty_and_ours limits which Library folders may be removed after a move.
 */
#include "app/startup_migration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "util/files.h"

namespace brevolin {
namespace {

// Examples: ("/home/u", "Library") gives "/home/u/Library", ("/", "Library") gives "/Library", and
// an empty base gives rest unchanged.
std::string below(const std::string& base, const std::string& rest) {
  if (!base.empty() && base.back() == '/') return base + rest;
  if (base.empty()) return rest;
  return base + "/" + rest;
}

// Examples: "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// We made our folders 0700; a user's own ~/Library would carry their umask's mode.
void remove_if_empty_and_ours(const std::string& dir) {
  struct stat st {};
  // lstat does not follow a symlink, so a linked folder is never treated as a directory here.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // All mode bits, setuid and sticky included, must equal exactly 0700.
  if (st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) return;
  rmdir(dir.c_str());  // refuses a folder that is not empty
}

}  // namespace

std::string home_base() {
  const char* home = std::getenv("HOME");
  return home ? home : "/";
}

void migrate_support_dir(const std::string& base, const std::string& support, std::FILE* log) {
  struct stat st {};
  const std::string library = below(base, "Library");
  const std::string app_support = below(base, "Library/Application Support");
  const std::string legacy = below(base, "Library/Application Support/app.brevolin.desktop");
  // The legacy folder is moved only when it is a real directory, not a symlink to one.
  if (lstat(legacy.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (lstat(support.c_str(), &st) == 0) {
      std::fprintf(log, "Brevolin: left %s where it is: %s already exists\n", legacy.c_str(),
                   support.c_str());
    } else {
      // The move is tried only once the parent exists; failed then carries the error text for the
      // log line.
      auto failed = make_dirs(parent_of(support));
      if (!failed) failed = move_dir(legacy, support);
      if (failed) {
        std::fprintf(log, "Brevolin: could not move %s to %s: %s\n", legacy.c_str(),
                     support.c_str(), failed->c_str());
      } else {
        // Application Support goes first, because Library can only be empty once its child is
        // gone.
        remove_if_empty_and_ours(app_support);
        remove_if_empty_and_ours(library);
      }
    }
  }
  const std::string old_dir = below(parent_of(support), "app.quenlo.desktop");
  // Unlike the checks above, stat follows a symlink, so a link to a directory also counts.
  if (stat(old_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (lstat(support.c_str(), &st) == 0) return;
  std::rename(old_dir.c_str(), support.c_str());
}

void replace_launch_agents(const std::string& base,
                           const std::function<void()>& register_login_item) {
  std::string old_agent = below(base, "Library/LaunchAgents/app.quenlo.desktop.plist");
  std::string agent = below(base, "Library/LaunchAgents/app.brevolin.desktop.plist");
  struct stat st {};
  bool old_existed = lstat(old_agent.c_str(), &st) == 0;
  if (old_existed) unlink(old_agent.c_str());
  // True only when the current agent existed and unlinking it succeeded; either case then calls
  // register_login_item once.
  bool deleted = lstat(agent.c_str(), &st) == 0 && unlink(agent.c_str()) == 0;
  if (old_existed || deleted) register_login_item();
}

}  // namespace brevolin
