/*
 * Decides whether the desktop host can run and loads it from its own module: display_reachable
 * looks for a Wayland or local X socket, and load_desktop_host tries each path
 * desktop_module_candidates gives, opening the first readable one and calling its
 * brevolin_make_desktop_host.
 */
#include "shell/hosts/desktop_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "program/shell.h"

namespace brevolin {
namespace {

// stat follows symbolic links, so a link to a socket counts; a missing path gives false.
bool is_socket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Both unused in a build without the desktop host.
[[maybe_unused]] std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[maybe_unused]] std::string executable_dir() {
  char buf[4096];
  // readlink writes no terminating NUL, so its length builds the string; a failure or empty answer
  // gives an empty folder.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

bool display_reachable(const std::string& runtime_dir_env, const std::string& wayland_display,
                       const std::string& x_display, const std::string& x_socket_dir) {
  if (!wayland_display.empty()) {
    // A relative name lies in the runtime directory: "wayland-0" becomes
    // $XDG_RUNTIME_DIR/wayland-0.
    std::string path =
        wayland_display[0] == '/' ? wayland_display : runtime_dir_env + "/" + wayland_display;
    if (is_socket(path)) return true;
  }
  if (x_display.empty()) return false;
  // ":N" and "unix:N" are local sockets we can look for; a display on another host (an
  // ssh-forwarded one) is taken as reachable and GTK decides.
  std::string local;
  if (x_display[0] == ':')
    local = x_display.substr(1);
  else if (x_display.rfind("unix:", 0) == 0)
    local = x_display.substr(5);
  else
    return true;
  // The screen number is dropped: ":1.0" leaves "1", so the socket looked for is X1; a bare ":"
  // leaves nothing and is unreachable.
  local = local.substr(0, local.find('.'));
  if (local.empty()) return false;
  return is_socket(x_socket_dir + "/X" + local);
}

std::vector<std::string> desktop_module_candidates(const std::string& exe_dir) {
  return {exe_dir + "/../lib/brevolin/" + kDesktopModuleName,
          exe_dir + "/lib/brevolin/" + kDesktopModuleName};
}

std::unique_ptr<Shell> load_desktop_host(const AppContext& context) {
#ifndef BREVOLIN_HAVE_DESKTOP
  (void)context;
  return nullptr;
#else
  if (!display_reachable(env("XDG_RUNTIME_DIR"), env("WAYLAND_DISPLAY"), env("DISPLAY")))
    return nullptr;
  std::string dir = executable_dir();
  if (dir.empty()) return nullptr;
  for (const std::string& path : desktop_module_candidates(dir)) {
    // An unreadable candidate passes to the next; a readable one that fails to load or lacks the
    // factory ends the search with none.
    if (::access(path.c_str(), R_OK) != 0) continue;
    // Never closed: GTK cannot be unloaded once it has run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load, so a module whose libraries are missing fails here
    // rather than later.
    if (!module) {
      std::fprintf(stderr, "Brevolin opens in the browser: its desktop module did not load (%s)\n",
                   ::dlerror());
      return nullptr;
    }
    using Make = Shell* (*)(const AppContext&);
    auto make = reinterpret_cast<Make>(::dlsym(module, "brevolin_make_desktop_host"));
    if (!make) {
      std::fprintf(stderr, "Brevolin opens in the browser: %s is not its desktop module\n",
                   path.c_str());
      return nullptr;
    }
    // The caller owns the host the factory returns.
    return std::unique_ptr<Shell>(make(context));
  }
  return nullptr;
#endif
}

}  // namespace brevolin
