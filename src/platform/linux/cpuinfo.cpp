/*
 * Scans /proc/cpuinfo text line by line for the first "model name" key and returns its trimmed
 * value.
 */
#include "platform/linux/cpuinfo.h"

#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

std::optional<std::string> parse_cpuinfo_model_name(std::string_view text) {
  std::string_view line;
  while (next_line(text, line)) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The key is trimmed, so "model name\t\t: X" still matches. Lines without a colon are skipped.
    if (trim_ascii_space(line.substr(0, colon)) != "model name") continue;
    return std::string(trim_ascii_space(line.substr(colon + 1)));
  }
  return std::nullopt;
}

}  // namespace brevolin
