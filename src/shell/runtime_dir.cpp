/*
 * Chooses and creates the program's private runtime directory. It uses
 * XDG_RUNTIME_DIR/app.brevolin.desktop when that variable names an existing absolute directory.
 * Otherwise it uses app.brevolin.desktop/runtime under an absolute XDG_CACHE_HOME or under
 * home/.cache. runtime_dir_places reads the environment, runtime_dir_path picks the path, and
 * prepare_runtime_dir creates it at 0700 and checks its owner and mode.
 */
#include "shell/runtime_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brevolin {
namespace {

constexpr std::string_view kName = "app.brevolin.desktop";

bool is_usable_dir(const std::string& path) {
  struct stat st {};
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Missing parents are made private too: they are ours to create.
void make_parents(const std::string& path) {
  // Starts at index 1 to skip the root slash, making each prefix in turn: for /a/b/c it makes /a
  // and /a/b. Failures, most often EEXIST, are ignored; the check in make_private_dir decides.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
}

bool make_private_dir(const std::string& path, std::string* error) {
  make_parents(path);
  // EEXIST is accepted because an existing directory still has to pass the ownership and mode
  // check below.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat: a symlink planted in a shared directory must not redirect us.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    if (error) *error = path + " is not a private directory of this user";
    return false;
  }
  return true;
}

}  // namespace

RuntimeDirPlaces runtime_dir_places() {
  RuntimeDirPlaces places;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR")) places.xdg_runtime_dir = v;
  if (const char* v = std::getenv("XDG_CACHE_HOME")) places.xdg_cache_home = v;
  // An empty HOME counts as unset and falls back to the password database entry.
  if (const char* v = std::getenv("HOME"); v && *v) {
    places.home = v;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    places.home = pw->pw_dir;
  }
  return places;
}

std::string runtime_dir_path(const RuntimeDirPlaces& places) {
  if (is_usable_dir(places.xdg_runtime_dir))
    return places.xdg_runtime_dir + "/" + std::string(kName);
  // A relative XDG_CACHE_HOME is invalid and ignored, as the base directory rules say.
  std::string cache = !places.xdg_cache_home.empty() && places.xdg_cache_home[0] == '/'
                          ? places.xdg_cache_home
                          : places.home + "/.cache";
  return cache + "/" + std::string(kName) + "/runtime";
}

std::optional<std::string> prepare_runtime_dir(const RuntimeDirPlaces& places, std::string* error) {
  // Fails up front only when there is no home, no usable XDG_RUNTIME_DIR and no absolute
  // XDG_CACHE_HOME, leaving nothing to build the path from.
  if (places.home.empty() && !is_usable_dir(places.xdg_runtime_dir) &&
      (places.xdg_cache_home.empty() || places.xdg_cache_home[0] != '/')) {
    if (error)
      *error = "no runtime directory, cache folder or home folder to keep the program's files in";
    return std::nullopt;
  }
  std::string path = runtime_dir_path(places);
  if (!make_private_dir(path, error)) return std::nullopt;
  return path;
}

std::optional<std::string> prepare_runtime_dir(std::string* error) {
  return prepare_runtime_dir(runtime_dir_places(), error);
}

}  // namespace brevolin
