// Roots pointing at one of the fixture machines under tests/fixtures.
#pragma once

#include <string>

#include "platform/roots.h"

namespace brevolin::testing {

inline Roots fixture_roots(const std::string& machine) {
  const std::string base = std::string(BREVOLIN_FIXTURES) + "/" + machine;
  Roots r;
  r.proc = base + "/proc";
  r.sys = base + "/sys";
  r.etc = base + "/etc";
  r.dev = base + "/dev";
  r.run = base + "/run";
  r.home = base + "/home";
  return r;
}

}  // namespace brevolin::testing
