// Short texts for numbers that native code shows to the user (status bar, insight and verdict
// sentences, action summaries).
#pragma once

#include <cstdint>
#include <string>

namespace brevolin {

// A byte count as the page's byte formatter writes it, so a native sentence and the figure
// beside it agree: base 1024, units B to TB, an exact half rounded up ("300 B", "3 KB" for 2.5
// KiB, "9.2 MB", "512 MB", "1.00 GB", "10.0 GB", "100 GB", "2.00 TB").
std::string format_bytes(std::uint64_t bytes);

// Seconds as "45s", "5m", "1h 0m", "2d" or "2d 3h".
std::string format_duration_short(std::uint64_t secs);

// `value` with exactly `decimals` decimals (0 to 80), correctly rounded from its binary value,
// exact ties to even ("0" for 0.5, "2" for 2.5), always with a "." whatever the locale.
// NaN and infinities as "nan", "inf", "-inf".
std::string format_fixed(double value, int decimals);

}  // namespace brevolin
