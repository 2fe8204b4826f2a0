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
  std::string home;  // the user's home folder ("" when HOME is empty; "/" when unset)

  static Roots system() {
    Roots r;
    const char* h = std::getenv("HOME");
    r.home = h ? h : "/";
    return r;
  }
};

}  // namespace brevolin
