/*
 * Times the phases of a full sample on a steady clock. When the profiling variable was present at
 * construction, it writes one formatted line per phase to standard error.
 */
#include "sampler/sample_profile.h"

#include <cstdio>
#include <cstdlib>

namespace brevolin {

SampleProfile::SampleProfile()
    : on_(std::getenv("BREVOLIN_PROFILE") != nullptr), mark_(std::chrono::steady_clock::now()) {}

void SampleProfile::phase(std::string_view name) {
  if (!on_) return;
  auto now = std::chrono::steady_clock::now();
  double ms = now > mark_ ? std::chrono::duration<double, std::milli>(now - mark_).count() : 0.0;
  std::string line = format_profile_line(name, ms);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // The mark is reset after the write, so the next phase's time does not include this write.
  mark_ = std::chrono::steady_clock::now();
}

std::string format_profile_line(std::string_view name, double ms) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "  %-10.*s %7.2f ms\n", static_cast<int>(name.size()), name.data(),
                ms);
  return buf;
}

}  // namespace brevolin
