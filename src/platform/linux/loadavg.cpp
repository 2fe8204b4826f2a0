/*
 * Reads the three load averages from the proc root's loadavg file, reading at most 4096 bytes.
 * Fields fill in order, and the first one that is missing, not finite or negative stops parsing,
 * leaving it and every later average at 0; an unreadable file gives three zeros.
 */
#include "platform/linux/loadavg.h"

#include <cmath>

#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

std::array<double, 3> parse_loadavg(std::string_view text) {
  std::array<double, 3> load{0, 0, 0};
  std::string_view f;
  for (double& slot : load) {
    if (!next_field(text, f)) break;
    auto v = to_double(trim_ascii_space(f));
    if (!v || !std::isfinite(*v) || *v < 0) break;
    slot = *v;
  }
  return load;
}

std::array<double, 3> read_loadavg(const Roots& roots) {
  auto text = read_small_file(roots.proc + "/loadavg", 4096);
  return text ? parse_loadavg(*text) : std::array<double, 3>{0, 0, 0};
}

}  // namespace brevolin
