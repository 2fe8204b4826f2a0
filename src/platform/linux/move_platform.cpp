/*
 * Supplies the Linux implementations behind the MovePlatform hooks. It reads its own executable
 * through /proc/self/exe, finds other processes running the same file and signals them. It trashes
 * items through GIO, copies and removes bundles with std::filesystem, and relaunches from the new
 * location. Some hooks give fixed answers: run_alert returns 0, run_with_admin_privileges returns
 * an error text, and strip_quarantine does nothing.
 */
#include "platform/move_platform.h"

#include <dirent.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace brevolin {
namespace {

std::optional<std::string> link_target(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  // readlink does not add a terminating nul, so the length comes from n. A result that fills the
  // buffer may be cut short and is refused.
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

// Other processes running our executable file (a zombie's exe link no longer reads).
std::vector<int> other_copies(int own_pid) {
  std::vector<int> out;
  auto self = link_target("/proc/self/exe");
  if (!self) return out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Only names that are all digits are processes: "self" or "net" leave end short of the
    // terminating nul. The caller's own pid is excluded.
    if (*end != '\0' || pid <= 0 || pid == own_pid) continue;
    // The full link text is compared. A process whose link cannot be read, such as another user's,
    // never matches.
    if (link_target("/proc/" + std::string(e->d_name) + "/exe") == self)
      out.push_back(static_cast<int>(pid));
  }
  closedir(proc);
  return out;
}

bool trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  // Called with no cancellable and no error out-parameter, so a failure shows only as false.
  bool ok = g_file_trash(file, nullptr, nullptr);
  g_object_unref(file);
  return ok;
}

// The new copy's program sits where ours sits in the old bundle. A child started in its own
// session waits for this process to end, then becomes the new copy; no shell is involved.
[[noreturn]] void relaunch(const std::string& new_bundle, const std::string& old_bundle) {
  auto exe = link_target("/proc/self/exe");
  // The executable must lie under old_bundle. With old "/opt/A", exe "/opt/A/bin/app" and new
  // "/home/u/A", the program is "/home/u/A/bin/app". Otherwise no child is started.
  if (exe && exe->compare(0, old_bundle.size(), old_bundle) == 0) {
    std::string program = new_bundle + exe->substr(old_bundle.size());
    char* argv[] = {program.data(), nullptr};
    pid_t parent = getpid();
    if (fork() == 0) {
      // The child polls every 200 ms for the parent to exist and then replaces itself with the new
      // program. Exit code 127 marks a failed exec.
      setsid();
      while (kill(parent, 0) == 0) usleep(200'000);
      execv(program.c_str(), argv);
      _exit(127);
    }
  }
  // _exit ends the process without running destructors or atexit handlers. Once this process is
  // gone, the waiting child goes on to exec.
  _exit(0);
}

}  // namespace

MovePlatform system_move_platform() {
  MovePlatform p;
  p.executable_path = [] { return link_target("/proc/self/exe"); };
  p.run_alert = [](const std::string&, const std::string&, const std::vector<std::string>&) {
    return 0;
  };
  p.list_other_copies = other_copies;
  p.terminate = [](int pid) { kill(pid, SIGTERM); };
  p.force_terminate = [](int pid) { kill(pid, SIGKILL); };
  p.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  p.exists = [](const std::string& path) {
    struct stat st {};
    // lstat, so a dangling symlink still counts as existing.
    return lstat(path.c_str(), &st) == 0;
  };
  p.move_to_trash = trash;
  p.run_with_admin_privileges = [](const std::string&) -> std::optional<std::string> {
    return "Applications isn't writable from this account.";
  };
  p.copy_bundle = [](const std::string& from, const std::string& to,
                     std::string&) -> std::optional<bool> {
    std::error_code ec;
    // copy_symlinks copies links as links instead of following them. Any error only turns the
    // result false.
    std::filesystem::copy(
        from, to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        ec);
    return !ec;
  };
  p.remove_all = [](const std::string& path) {
    std::error_code ec;
    // Errors are dropped, so a partial removal is not reported.
    std::filesystem::remove_all(path, ec);
  };
  p.strip_quarantine = [](const std::string&) {};  // no quarantine attribute here
  p.relaunch_from = relaunch;
  p.own_pid = getpid();
  return p;
}

}  // namespace brevolin
