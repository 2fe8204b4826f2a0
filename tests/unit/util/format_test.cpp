#include "util/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace brevolin {
namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

TEST(FormatBytes, UnitAndDecimalBoundaries) {
  struct Case {
    std::uint64_t bytes;
    const char* want;
  };
  const Case cases[] = {
      {0, "0 KB"},
      {511, "0 KB"},
      {512, "0 KB"},  // exact half: to even
      {1023, "1 KB"},
      {1536, "2 KB"},
      {2560, "2 KB"},  // exact half: to even
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {static_cast<std::uint64_t>(9.2 * (1 << 20)), "9.2 MB"},  // as the page writes it
      {(1ull << 20) * 100 - 1, "100.0 MB"},                     // decimals chosen before rounding
      {(1ull << 20) * 100, "100 MB"},
      {(1ull << 20) * 512, "512 MB"},
      {kGiB - 1, "1024 MB"},
      {kGiB, "1.00 GB"},
      {kGiB + kGiB / 2, "1.50 GB"},
      {static_cast<std::uint64_t>(9.999 * kGiB), "10.00 GB"},  // decimals chosen before rounding
      {10 * kGiB, "10.0 GB"},
      {static_cast<std::uint64_t>(99.99 * kGiB), "100.0 GB"},
      {100 * kGiB, "100 GB"},
      {static_cast<std::uint64_t>(100.5 * kGiB), "100 GB"},  // exact half: to even
      {static_cast<std::uint64_t>(101.5 * kGiB), "102 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "17179869184 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_bytes(c.bytes), c.want) << c.bytes;
}

TEST(FormatFixed, CorrectRoundingOfTheBinaryValue) {
  EXPECT_EQ(format_fixed(0.5, 0), "0");
  EXPECT_EQ(format_fixed(1.5, 0), "2");
  EXPECT_EQ(format_fixed(2.5, 0), "2");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");  // exact tie
  EXPECT_EQ(format_fixed(1.005, 2), "1.00");  // 1.005 is stored just below the tie
  EXPECT_EQ(format_fixed(-3.25, 1), "-3.2");
  EXPECT_EQ(format_fixed(1e308, 2).size(), 312u);
}

TEST(FormatDurationShort, Rows) {
  struct Case {
    std::uint64_t secs;
    const char* want;
  };
  const Case cases[] = {
      {0, "0s"},
      {59, "59s"},
      {60, "1m"},
      {3599, "59m"},
      {3600, "1h 0m"},
      {3660, "1h 1m"},
      {86399, "23h 59m"},
      {86400, "1d"},
      {89999, "1d"},
      {90000, "1d 1h"},
      {172800, "2d"},
      {176400, "2d 1h"},
      {86400 * 400 + 3600 * 23 + 59, "400d 23h"},
      {std::numeric_limits<std::uint64_t>::max(), "213503982334601d 7h"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_duration_short(c.secs), c.want) << c.secs;
}

}  // namespace
}  // namespace brevolin
