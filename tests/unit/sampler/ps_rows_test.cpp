#include "sampler/ps_rows.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace brevolin {
namespace {

TEST(ParsePsTime, Forms) {
  const std::pair<const char*, double> cases[] = {
      {"1-00:00:00", 86'400}, {"10:00", 600},      {"0:01.50", 1.5},
      {"1-02:03:04", 93'784}, {"03:04.50", 184.5}, {"0:00.12", 0.12},
      {"x-01:00", 60},        {"a:b", 0},          {"", 0},
      {"1:2:3:4", 223'384},
  };
  for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(parse_ps_time(text), want) << text;
}

TEST(ApplyPsOutput, RowsAndCpuBetweenRuns) {
  PsState s;
  const auto t0 = UptimeClock::time_point{} + std::chrono::hours(1);
  apply_ps_output(s,
                  "  10   1  501  2048 0:01.00 1-00:00:00\r\n"
                  "+11 +1 +0 +4 0:00.00 00:05\n"
                  "12 1 0 4\n"             // too few fields
                  "-13 1 0 4 0:00 0:00\n"  // not unsigned
                  "14 1 0 x 0:00 0:00\n"
                  "15 1 0 4 0:00 99:00:00\n"  // started before the epoch
                  "11 1 0 8 0:00.00 00:05\n"  // listed twice: the last line wins
                  "\xFF\xFE\n",
                  t0, 100'000);
  ASSERT_EQ(s.ps_rows.size(), 3u);
  EXPECT_EQ(s.ps_rows.at(10).memory_bytes, 2048u * 1024);
  EXPECT_EQ(s.ps_rows.at(10).uid, 501u);
  EXPECT_EQ(s.ps_rows.at(10).start_time, 100'000u - 86'400);
  EXPECT_EQ(s.ps_rows.at(10).cpu_percent, 0.f);  // no earlier run
  EXPECT_EQ(s.ps_rows.at(11).memory_bytes, 8u * 1024);
  EXPECT_EQ(s.ps_rows.at(15).start_time, 0u);

  // Ten seconds later pid 10 used 5 more CPU seconds: 50 %; pid 11 is gone from the list.
  apply_ps_output(s, "10 1 501 2048 0:06.00 1-00:00:10\n15 1 0 4 0:00 0:00\n",
                  t0 + std::chrono::seconds(10), 100'010);
  ASSERT_EQ(s.ps_rows.size(), 2u);
  EXPECT_FLOAT_EQ(s.ps_rows.at(10).cpu_percent, 50.f);
  EXPECT_FALSE(s.ps_cpu.contains(11));

  // Within 0.2 s, or with less CPU time than before: 0.
  apply_ps_output(s, "10 1 501 2048 0:01.00 1-00:00:10\n", t0 + std::chrono::seconds(20), 1);
  EXPECT_EQ(s.ps_rows.at(10).cpu_percent, 0.f);
  apply_ps_output(s, "10 1 501 2048 0:09.00 1-00:00:10\n",
                  t0 + std::chrono::seconds(20) + std::chrono::milliseconds(100), 1);
  EXPECT_EQ(s.ps_rows.at(10).cpu_percent, 0.f);

  // Nothing usable empties the rows.
  apply_ps_output(s, "garbage\n", t0, 1);
  EXPECT_TRUE(s.ps_rows.empty());
  EXPECT_TRUE(s.ps_cpu.empty());
}

TEST(RunPs, ListsThisProcess) {
  const auto out = run_ps();
  if (!out) GTEST_SKIP() << "no /bin/ps here";
  PsState s;
  apply_ps_output(s, *out, UptimeClock::now(), 2'000'000'000);
  EXPECT_TRUE(s.ps_rows.contains(::getpid()));
}

}  // namespace
}  // namespace brevolin
