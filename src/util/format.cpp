#include "util/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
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

namespace {

// A non-negative `value` with `decimals` decimals (0 to 80), an exact half rounded up: the
// page's toFixed, so a native text and the page's figure beside it read the same ("3" for 2.5).
std::string format_fixed_half_up(double value, int decimals) {
  if (!std::isfinite(value) || value < 0) return format_fixed(value, decimals);
  // Every finite double has at most 1074 digits after the point: these are all of its digits.
  constexpr int kExact = 1074;
  std::array<char, 320 + kExact> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, kExact);
  if (res.ec != std::errc{}) return {};
  const std::string_view exact(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const std::size_t point = exact.find('.');
  const std::size_t kept = decimals > 0 ? point + 1 + static_cast<std::size_t>(decimals) : point;
  std::string out(exact.substr(0, kept));
  if (exact[point + 1 + static_cast<std::size_t>(decimals)] < '5') return out;
  std::size_t i = out.size();
  while (i > 0) {
    char& c = out[--i];
    if (c == '.') continue;
    if (c != '9') {
      ++c;
      return out;
    }
    c = '0';
  }
  return "1" + out;
}

}  // namespace

std::string format_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1ull << 10;
  constexpr std::uint64_t kMiB = 1ull << 20;
  constexpr std::uint64_t kGiB = 1ull << 30;
  constexpr std::uint64_t kTiB = 1ull << 40;
  const double x = static_cast<double>(bytes);
  // The decimals follow the unrounded value: 99.99 GB keeps one decimal and reads "100.0 GB".
  auto scaled = [x](std::uint64_t unit, const char* name) {
    const double v = x / static_cast<double>(unit);
    return format_fixed_half_up(v, v < 10.0 ? 2 : v < 100.0 ? 1 : 0) + name;
  };
  if (bytes >= kTiB) return scaled(kTiB, " TB");
  if (bytes >= kGiB) return scaled(kGiB, " GB");
  if (bytes >= kMiB) {
    return format_fixed_half_up(x / static_cast<double>(kMiB), bytes < 100 * kMiB ? 1 : 0) + " MB";
  }
  if (bytes >= kKiB) return format_fixed_half_up(x / static_cast<double>(kKiB), 0) + " KB";
  return std::to_string(bytes) + " B";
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
