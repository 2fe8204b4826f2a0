/*
 * Counts the processors a kernel CPU list names by adding up the size of each comma-separated
 * single number or lo-hi range.
 */
#include "platform/linux/cpulist.h"

#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

std::optional<std::uint64_t> parse_cpulist_count(std::string_view text) {
  text = trim_ascii_space(text);
  std::uint64_t count = 0;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    std::size_t dash = part.find('-');
    auto lo = to_u64(part.substr(0, dash));
    auto hi = dash == std::string_view::npos ? lo : to_u64(part.substr(dash + 1));
    // For "0-3,8" this gives 4 + 1 = 5. A non-number, a reversed range or a range spanning more
    // than a million makes the whole list invalid.
    if (!lo || !hi || *hi < *lo || *hi - *lo > 1'000'000) return std::nullopt;
    count += *hi - *lo + 1;
  }
  return count;
}

}  // namespace brevolin
