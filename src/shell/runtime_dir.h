// The program's private runtime directory: where the web host leaves its bridge file and the
// instance lock lives. $XDG_RUNTIME_DIR/app.brevolin.desktop, or, when the session has none, a
// directory below the user's own cache folder: a shared place like /tmp lets another user take
// the name first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

struct RuntimeDirPlaces {
  std::string xdg_runtime_dir;  // as set, possibly empty
  std::string xdg_cache_home;   // as set, possibly empty
  std::string home;
};

// The places this process sees: the environment, HOME from the password database when unset.
RuntimeDirPlaces runtime_dir_places();

// The directory for those places; the same for every launch that sees the same places.
std::string runtime_dir_path(const RuntimeDirPlaces& places);

// Creates the directory (0700, with missing parents) and checks that it is a real directory
// owned by us that nobody else can enter. None, with `error` set, when it cannot be made safe.
std::optional<std::string> prepare_runtime_dir(const RuntimeDirPlaces& places,
                                               std::string* error = nullptr);
std::optional<std::string> prepare_runtime_dir(std::string* error = nullptr);

}  // namespace brevolin
