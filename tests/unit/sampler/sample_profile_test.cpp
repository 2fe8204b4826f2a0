/*
 * Checks the profile line layout: two leading spaces, the name, milliseconds right-aligned and
 * rounded to two decimals, then " ms" and a newline.
 */
#include "sampler/sample_profile.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

TEST(SampleProfile, LineLayout) {
  EXPECT_EQ(format_profile_line("machine", 12.34), "  machine      12.34 ms\n");
  EXPECT_EQ(format_profile_line("insights", 0), "  insights      0.00 ms\n");
  EXPECT_EQ(format_profile_line("processes", 12345.678), "  processes  12345.68 ms\n");
}

}  // namespace
}  // namespace brevolin
