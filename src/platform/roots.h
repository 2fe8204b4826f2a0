// Where the platform layer finds the machine. Tests point these at fixture trees; the running
// program uses the real paths.
#pragma once

#include <cstdlib>
#include <string>

namespace brevolin {

struct Roots {
  std::string proc = "/proc";
  std::string sys = "/sys";
  std::string etc = "/etc";
  std::string dev = "/dev";
  std::string run = "/run";
  std::string share = "/usr/share";  // architecture-independent data (pci.ids)
  std::string volume = "/";          // the file system whose space the disk probe reports
  std::string home;  // the user's home folder ("" when HOME is empty; "/" when unset)
  // The user's configuration folder: $XDG_CONFIG_HOME when it is absolute; "" stands for
  // home/.config.
  std::string config;

  static Roots system() {
    Roots r;
    const char* h = std::getenv("HOME");
    r.home = h ? h : "/";
    const char* c = std::getenv("XDG_CONFIG_HOME");
    if (c && c[0] == '/') r.config = c;
    return r;
  }
};

}  // namespace brevolin
