/*
 * Reads /proc/uptime under roots.proc and keeps the whole seconds of its first field.
 */
#include "platform/linux/uptime.h"

#include <cmath>

#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"
#include "platform/machine_probes.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

std::optional<std::uint64_t> parse_uptime(std::string_view text) {
  std::string_view f;
  if (!next_field(text, f)) return std::nullopt;
  const auto v = to_double(trim_ascii_space(f));
  // The upper bound keeps the cast within uint64_t's range, about 1.84e19. The cast truncates the
  // fraction, so 12345.67 gives 12345.
  if (!v || !std::isfinite(*v) || *v < 0 || *v >= 1.8e19) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

std::optional<std::uint64_t> read_uptime_secs(const Roots& roots) {
  auto text = read_small_file(roots.proc + "/uptime", 4096);
  return text ? parse_uptime(*text) : std::nullopt;
}

}  // namespace brevolin
