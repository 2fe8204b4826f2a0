// BREVOLIN_PROFILE: one line per phase of a full sample on standard error.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace brevolin {

class SampleProfile {
 public:
  // Looks the variable up; present with any value (the empty one too) switches the lines on.
  SampleProfile();
  // "  {name padded to 10} {ms, 7 wide, 2 decimals} ms\n", timed from the previous line.
  void phase(std::string_view name);

 private:
  bool on_;
  std::chrono::steady_clock::time_point mark_;
};

std::string format_profile_line(std::string_view name, double ms);

}  // namespace brevolin
