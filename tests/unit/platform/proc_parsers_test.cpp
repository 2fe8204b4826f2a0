// The parsers of /proc and /sys text, each handed bytes directly.
#include <gtest/gtest.h>

#include "platform/linux/cpuinfo.h"
#include "platform/linux/cpulist.h"
#include "platform/linux/diskstats.h"
#include "platform/linux/env_file.h"
#include "platform/linux/loadavg.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/net_dev.h"
#include "platform/linux/pressure.h"
#include "platform/linux/proc_stat.h"
#include "platform/linux/sysfs_file.h"

namespace brevolin {
namespace {

// The aggregate "cpu" line is not a core, cpu3 has too few counters, cpux has no number, and the
// intr line is not a cpu line.
TEST(ProcStat, CoresInKernelOrderWithBootTime) {
  auto s = parse_proc_stat(
      "cpu  10 1 5 100 2 0 1 0 0 0\n"
      "cpu0 5 1 3 50 1 0 1 0 0 0\n"
      "cpu2 5 0 2 50 1 0 0 7 0 0\n"  // cpu1 offline
      "cpu3 1 2 3\n"                 // too short: left out
      "cpux 1 2 3 4\n"
      "intr 1 2 3\n"
      "btime 1797244830\n");
  ASSERT_EQ(s.cores.size(), 2u);
  EXPECT_EQ(s.cores[0].cpu, 0u);
  // softirq is the seventh counter, which is 1 on cpu0's line; steal is the eighth, which is 7 on
  // cpu2's.
  EXPECT_EQ(s.cores[0].softirq, 1u);
  EXPECT_EQ(s.cores[1].cpu, 2u);
  EXPECT_EQ(s.cores[1].steal, 7u);
  EXPECT_EQ(s.btime, 1797244830u);
  // Kernels before 2.6.11 print only four counters.
  auto old = parse_proc_stat("cpu0 1 2 3 4\n");
  ASSERT_EQ(old.cores.size(), 1u);
  // idle is the fourth counter. Counters the line lacks read as zero, and with no btime line btime
  // stays empty.
  EXPECT_EQ(old.cores[0].idle, 4u);
  EXPECT_EQ(old.cores[0].iowait, 0u);
  EXPECT_FALSE(old.btime);
  EXPECT_TRUE(parse_proc_stat("").cores.empty());
}

TEST(Meminfo, BytesFromKilobytesAndMissingLinesAbsent) {
  auto m = parse_meminfo(
      "MemTotal:       24682192 kB\n"
      "MemAvailable:   24297680 kB\n"
      "Shmem:            12128 kB\n"
      "HugePages_Total:       0\n"
      "Cached:    garbage kB\n"
      "SwapTotal: 18446744073709551615 kB\n");
  // Values in kB are multiplied by 1024, so 24682192 kB becomes 25274564608 bytes.
  EXPECT_EQ(m.mem_total, 24682192ull * 1024);
  EXPECT_EQ(m.mem_available, 24297680ull * 1024);
  EXPECT_EQ(m.shmem, 12128ull * 1024);
  // A value that is not a number leaves the field empty, not zero.
  EXPECT_FALSE(m.cached);
  EXPECT_FALSE(m.swap_total);  // would wrap when multiplied
  // A key missing from the text also stays empty.
  EXPECT_FALSE(m.zswap);
}

TEST(Meminfo, ZramUsedIsThirdField) {
  // The third field of mm_stat is taken as the used amount; text with fewer than three fields
  // gives none.
  EXPECT_EQ(parse_zram_mm_stat("  4194304  1048576  1310720 0 1310720 0 0 0 0\n"), 1310720u);
  EXPECT_FALSE(parse_zram_mm_stat("1 2\n"));
}

TEST(Pressure, TenSecondAverages) {
  auto p = parse_memory_psi(
      "some avg10=24.50 avg60=18.20 avg300=9.10 total=912341234\n"
      "full avg10=6.20 avg60=4.10 avg300=1.90 total=412341234\n");
  // Only avg10 is kept from each line.
  EXPECT_DOUBLE_EQ(*p.some_avg10, 24.5);
  EXPECT_DOUBLE_EQ(*p.full_avg10, 6.2);
  // Kernels before 5.13 have no "full" line for the system as a whole in some files.
  auto some_only = parse_memory_psi("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  EXPECT_DOUBLE_EQ(*some_only.some_avg10, 0.0);
  EXPECT_FALSE(some_only.full_avg10);
}

TEST(Loadavg, ThreeAveragesAndZeroWhereMissing) {
  EXPECT_EQ(parse_loadavg("0.07 0.13 0.06 2/199 12360\n"),
            (std::array<double, 3>{0.07, 0.13, 0.06}));
  // Averages missing from the end of the line read as zero.
  EXPECT_EQ(parse_loadavg("1.5\n"), (std::array<double, 3>{1.5, 0, 0}));
  // A first token that is not a plain number zeroes all three, even the valid 1 and 2 after it.
  EXPECT_EQ(parse_loadavg("nan 1 2"), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(parse_loadavg(""), (std::array<double, 3>{0, 0, 0}));
}

TEST(Diskstats, SectorsReadAndWritten) {
  auto d = parse_diskstats(
      " 254       0 vda 32605 7120 2764762 17004 30317 7561 2757824 11645 0 11624 29545 7579 111 "
      "304488 614\n"
      "   8       0 sda 1 2 3\n"
      " 253       0 zram0 0 0 0 0 0 0 0 0 0 0 0\n");
  // sda's line has only three counters and is dropped, while zram0's line with eleven counters is
  // kept. Sectors read is the third counter on vda's line and sectors written the seventh.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "vda");
  EXPECT_EQ(d[0].sectors_read, 2764762u);
  EXPECT_EQ(d[0].sectors_written, 2757824u);
  EXPECT_EQ(d[1].name, "zram0");
}

TEST(NetDev, NamesMayTouchTheirNumbers) {
  auto n = parse_net_dev(
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
      "drop fifo colls carrier compressed\n"
      "    lo:    3267      29    0    0    0     0          0         0     3267      29    0    "
      "0    0     0       0          0\n"
      "enp5s0:9123412341 7123412    0    0    0     0          0      8123 812341234 4123412    0  "
      "  0    0     0       0          0\n"
      "bad: 1 2 3\n");
  // Both header lines and the "bad" line with too few numbers are dropped. enp5s0's receive bytes
  // touch the colon, so the name ends at the colon rather than at whitespace.
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].name, "lo");
  EXPECT_EQ(n[0].rx_bytes, 3267u);
  EXPECT_EQ(n[1].name, "enp5s0");
  EXPECT_EQ(n[1].rx_bytes, 9123412341u);
  // Transmit bytes is the ninth number after the colon.
  EXPECT_EQ(n[1].tx_bytes, 812341234u);
}

TEST(Cpuinfo, FirstModelNameTrimmed) {
  // Only the first model name counts, with its trailing space trimmed.
  EXPECT_EQ(
      parse_cpuinfo_model_name("processor\t: 0\nmodel name\t: AMD EPYC \nmodel name\t: other\n"),
      "AMD EPYC");
  // A blank value is still present, as an empty string; when the key is absent, the result is
  // none.
  EXPECT_EQ(parse_cpuinfo_model_name("model name\t:   \n"), "");
  EXPECT_FALSE(parse_cpuinfo_model_name("processor\t: 0\nCPU part\t: 0xd0c\n"));
}

TEST(EnvFile, QuotedAndPlainValues) {
  const char* text =
      "# comment\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=12\n"
      "PRETTY_HOSTNAME='Ada\\'s'\n"
      "ESCAPED=\"a \\\"b\\\" c\"\n";
  EXPECT_EQ(env_file_value(text, "NAME"), "Debian GNU/Linux");
  EXPECT_EQ(env_file_value(text, "VERSION_ID"), "12");
  // Double quotes are removed and the backslash escapes inside them are resolved.
  EXPECT_EQ(env_file_value(text, "ESCAPED"), "a \"b\" c");
  EXPECT_FALSE(env_file_value(text, "ID"));
  // A comment line never matches as a key.
  EXPECT_FALSE(env_file_value(text, "# comment"));
}

TEST(Cpulist, CountsRangesAndSingles) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
  };
  // Each range counts its ends inclusively, so "0-3,8,10-11" gives 4 + 1 + 2 = 7. Empty text
  // counts zero CPUs, while a reversed range, non-numbers or an open range gives none.
  for (auto [text, want] : std::initializer_list<Case>{{"0-7\n", 8},
                                                       {"0-3,8,10-11", 7},
                                                       {"5", 1},
                                                       {"", 0},
                                                       {"\n", 0},
                                                       {"3-1", std::nullopt},
                                                       {"a-b", std::nullopt},
                                                       {"0-", std::nullopt}}) {
    EXPECT_EQ(parse_cpulist_count(text), want) << text;
  }
}

TEST(SysfsFile, StrictIntegers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  // A leading sign and a trailing newline are accepted. Trailing junk or a value beyond int64
  // gives none.
  for (auto [text, want] : std::initializer_list<Case>{{"42\n", 42},
                                                       {"-1500\n", -1500},
                                                       {"+7", 7},
                                                       {"N/A\n", std::nullopt},
                                                       {"", std::nullopt},
                                                       {"12abc", std::nullopt},
                                                       {"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(linux_fs::parse_i64(text), want) << text;
  }
}

TEST(SysfsFile, ReadErrorsAreAbsentValues) {
  // A read that fails after the open (here EISDIR; on sysfs EIO or ENODATA) gives none, not "".
  EXPECT_FALSE(read_small_file(::testing::TempDir()));
  EXPECT_FALSE(linux_fs::read_i64(::testing::TempDir()));
  // A path that does not exist also gives none.
  EXPECT_FALSE(linux_fs::read_value("/nonexistent/attribute"));
}

TEST(SysfsFile, NaturalOrderOfNumberedNames) {
  // Runs of digits compare by value, so hwmon9 sorts before hwmon10.
  EXPECT_TRUE(linux_fs::natural_less("hwmon9", "hwmon10"));
  EXPECT_FALSE(linux_fs::natural_less("hwmon10", "hwmon9"));
  EXPECT_TRUE(linux_fs::natural_less("AC", "BAT0"));
  // A name sorts before any longer name that starts with it.
  EXPECT_TRUE(linux_fs::natural_less("card0", "card0-DP-1"));
}

}  // namespace
}  // namespace brevolin
