#include "util/format.h"

#include <charconv>
#include <system_error>

namespace brevolin {

std::string format_fixed(double value, int decimals) {
  // to_chars rounds the exact binary value with exact ties to even, like printf in the C locale,
  // but never picks up a decimal comma from the locale the desktop toolkit installs.
  char buf[400];  // the largest double has 309 digits before the point
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc{}) return {};
  return std::string(buf, res.ptr);
}

std::string format_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1ull << 20;
  constexpr std::uint64_t kGiB = 1ull << 30;
  const double x = static_cast<double>(bytes);
  if (bytes < kMiB) return format_fixed(x / 1024.0, 0) + " KB";
  // One decimal under 100 MB, as the page writes megabytes: a sentence and the figure beside it
  // ("Holding 9.2 MB", "Free 9.2 MB") read the same.
  if (bytes < kGiB) {
    const double mb = x / static_cast<double>(kMiB);
    return format_fixed(mb, mb < 100.0 ? 1 : 0) + " MB";
  }
  const double gb = x / static_cast<double>(kGiB);
  // The decimals follow the unrounded value: 99.99 GB keeps one decimal and reads "100.0 GB".
  const int decimals = gb < 10.0 ? 2 : gb < 100.0 ? 1 : 0;
  return format_fixed(gb, decimals) + " GB";
}

std::string format_duration_short(std::uint64_t secs) {
  const std::uint64_t d = secs / 86400;
  const std::uint64_t h = (secs % 86400) / 3600;
  const std::uint64_t m = (secs % 3600) / 60;
  if (secs >= 86400 && secs % 86400 >= 3600)
    return std::to_string(d) + "d " + std::to_string(h) + "h";
  if (secs >= 86400) return std::to_string(d) + "d";
  if (secs >= 3600) return std::to_string(h) + "h " + std::to_string(m) + "m";
  if (secs >= 60) return std::to_string(m) + "m";
  return std::to_string(secs) + "s";
}

}  // namespace brevolin
