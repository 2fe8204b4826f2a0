/*
 * fill replaces each "{}" with the next argument, left to right, without ever reading an argument
 * as a template. Missing arguments become empty, extra ones are ignored, and a lone "{" stays as
 * it is.
 */
#include "util/fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/saturate.h"

namespace brevolin {
namespace {

TEST(Fill, SubstitutesLeftToRightAndNeverReadsArgumentsAsTemplates) {
  EXPECT_EQ(fill("{} in {} looks forgotten", {"Codex", "shop"}), "Codex in shop looks forgotten");
  EXPECT_EQ(fill("{}{}.", {"a", ""}), "a.");
  EXPECT_EQ(fill("name: {}!", {"%n%s {} {:.0}"}), "name: %n%s {} {:.0}!");
  EXPECT_EQ(fill("{} and {}", {"only"}), "only and ");
  EXPECT_EQ(fill("no placeholder", {"x"}), "no placeholder");
  EXPECT_EQ(fill("{", {"x"}), "{");
}

// NaN and negatives give 0, and fractions truncate toward zero. 2^64 and above, and infinity,
// clamp to UINT64_MAX, and so does add_sat when a sum overflows.
TEST(Saturate, FloatToUnsigned) {
  EXPECT_EQ(saturate_u64(std::nan("")), 0u);
  EXPECT_EQ(saturate_u64(-5.0), 0u);
  EXPECT_EQ(saturate_u64(0.99), 0u);
  EXPECT_EQ(saturate_u64(3221225471.9), 3221225471u);
  EXPECT_EQ(saturate_u64(1e30), UINT64_MAX);
  EXPECT_EQ(saturate_u64(18446744073709551616.0), UINT64_MAX);
  EXPECT_EQ(saturate_u64(std::numeric_limits<double>::infinity()), UINT64_MAX);
  EXPECT_EQ(add_sat(UINT64_MAX - 1, 5), UINT64_MAX);
  EXPECT_EQ(add_sat(2, 3), 5u);
}

}  // namespace
}  // namespace brevolin
