/*
 * Turns the text of /proc/pressure/memory into the avg10 figures of its "some" and "full" lines; a
 * figure stays none when its line or its avg10 field is absent.
 */
#include "platform/linux/pressure.h"

#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"

namespace brevolin {

using namespace linux_fs;

MemoryPsi parse_memory_psi(std::string_view text) {
  MemoryPsi p;
  std::string_view line;
  while (next_line(text, line)) {
    std::string_view kind, field;
    if (!next_field(line, kind)) continue;
    // Lines of any other kind are skipped; a repeated kind overwrites the earlier value.
    std::optional<double>* slot = kind == "some"   ? &p.some_avg10
                                  : kind == "full" ? &p.full_avg10
                                                   : nullptr;
    if (!slot) continue;
    while (next_field(line, field)) {
      // Only avg10 is taken, and the search stops at the first one; the avg60, avg300 and total
      // fields are ignored.
      if (field.substr(0, 6) == "avg10=") {
        *slot = to_double(field.substr(6));
        break;
      }
    }
  }
  return p;
}

std::optional<MemoryPsi> read_memory_psi(const Roots& roots) {
  auto text = read_small_file(roots.proc + "/pressure/memory", 4096);
  if (!text) return std::nullopt;
  return parse_memory_psi(*text);
}

}  // namespace brevolin
