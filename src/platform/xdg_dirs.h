// The XDG base folders where desktops keep settings and data: the user's own first, then the
// system's, as the base-directory rules give them (relative entries are ignored).
#pragma once

#include <string>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

struct XdgDirs {
  std::string home;                      // the user's folder; empty when there is none
  std::vector<std::string> system;       // most important first
  std::vector<std::string> all() const;  // home, then system
};

// $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
XdgDirs xdg_data_dirs(const Roots& roots);

// $XDG_CONFIG_HOME (else ~/.config), then $XDG_CONFIG_DIRS (else /etc/xdg).
XdgDirs xdg_config_dirs(const Roots& roots);

}  // namespace brevolin
