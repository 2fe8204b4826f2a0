/*
 * Checks the parsers of a process's /proc files, each fed text directly. parse_pid_stat splits a
 * stat line whose name may hold parentheses and spaces. parse_pid_status takes the effective uid
 * and a memory total, and parse_pid_io needs both byte counters. parse_cmdline turns NUL-separated
 * arguments into one string, and the boot-time helpers turn a start given in clock ticks into
 * seconds since the epoch.
 */
#include "platform/linux/proc_pid.h"

#include <gtest/gtest.h>

#include "platform/processes.h"

namespace brevolin {
namespace {

TEST(PidStat, NameUpToTheLastParenthesis) {
  const auto st = parse_pid_stat(
      "100 (my) (prog) S 1 100 77 0 -1 4194304 10 0 0 0 150 50 0 0 20 0 4 0 12345 1000 300 0\n");
  ASSERT_TRUE(st);
  // The name runs to the last ')' on the line, so parentheses inside it survive.
  EXPECT_EQ(st->comm, "my) (prog");
  EXPECT_EQ(st->state, 'S');
  EXPECT_EQ(st->ppid, 1);
  EXPECT_EQ(st->session, 77);
  EXPECT_EQ(st->utime, 150u);
  EXPECT_EQ(st->stime, 50u);
  EXPECT_EQ(st->starttime, 12345u);
  EXPECT_FALSE(st->kernel_thread());
  EXPECT_TRUE(parse_pid_stat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 5 0 0 0")
                  ->kernel_thread());
}

// Field 48 moves at every exec; older kernels and another account's processes leave it out or 0.
TEST(PidStat, ArgumentAddressWhereTheKernelTellsIt) {
  const std::string head = "7 (sh) S 1 7 7 0 -1 4194304 0 0 0 0 1 1 0 0 20 0 1 0 500 1 1 0";
  std::string to_47;
  // head holds fields 1 to 25 and this loop adds zeros for fields 26 to 47, so the next number
  // appended is field 48.
  for (int field = 26; field <= 47; ++field) to_47 += " 0";
  EXPECT_EQ(parse_pid_stat(head + to_47 + " 140724 140800 140800 140900 0\n")->args_at, 140724u);
  EXPECT_EQ(parse_pid_stat(head + to_47 + "\n")->args_at, 0u);
  EXPECT_EQ(parse_pid_stat(head + "\n")->args_at, 0u);
  // A non-number in field 48 gives 0 rather than refusing the whole line.
  EXPECT_EQ(parse_pid_stat(head + to_47 + " x 0 0 0 0\n")->args_at, 0u);
}

// Each line is refused: empty text, a name with no closing or no opening parenthesis, too few
// fields, a two-letter state, a ppid that is not a number, and a starttime too large for 64 bits.
TEST(PidStat, RefusesBrokenLines) {
  for (const char* text :
       {"", "100 (x", "100 x) S 1", "100 (x) S 1 2 3",
        "100 (x) SS 1 100 100 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5 0 0",
        "100 (x) S -x 100 100 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5 0 0",
        "100 (x) S 1 100 100 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 99999999999999999999 0 0"})
    EXPECT_FALSE(parse_pid_stat(text)) << text;
}

TEST(PidStatus, UidAndMemory) {
  const auto s = parse_pid_status(
      "Name:\tx\nUid:\t1000\t1001\t1000\t1000\nRssAnon:\t 100 kB\nRssShmem:\t 20 kB\nVmSwap:\t 4 "
      "kB\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->uid, 1001u);  // effective
  // Memory is RssAnon + RssShmem + VmSwap: (100 + 20 + 4) kB = 124 × 1024 bytes.
  EXPECT_EQ(s->memory_bytes(), 124u * 1024);
  const auto kernel = parse_pid_status("Name:\tkthreadd\nUid:\t0\t0\t0\t0\n");
  ASSERT_TRUE(kernel);
  // A status without any of those lines gives zero memory, not none.
  EXPECT_EQ(kernel->memory_bytes(), 0u);
  // A status with no Uid line gives none.
  EXPECT_FALSE(parse_pid_status("Name:\tx\nRssAnon:\t 1 kB\n"));
  EXPECT_FALSE(parse_pid_status("Uid:\t1000\n"));
}

TEST(PidIo, BothCountersOrNothing) {
  const auto io = parse_pid_io("rchar: 1\nread_bytes: 4096\nwrite_bytes: 8192\n");
  ASSERT_TRUE(io);
  EXPECT_EQ(io->read_bytes, 4096u);
  EXPECT_EQ(io->write_bytes, 8192u);
  // rchar is not used, and read_bytes without write_bytes gives none.
  EXPECT_FALSE(parse_pid_io("read_bytes: 4096\n"));
  EXPECT_FALSE(parse_pid_io(""));
}

TEST(Cmdline, JoinsArguments) {
  using namespace std::string_literals;
  // Each NUL becomes a space, so an empty argument leaves two spaces, while NULs at the end are
  // dropped.
  EXPECT_EQ(parse_cmdline("node\0/x/vite.js\0\0--port\0"s), "node /x/vite.js  --port");
  EXPECT_EQ(parse_cmdline("a\0\0\0"s), "a");
  EXPECT_EQ(parse_cmdline(""), "");
  // Text without NULs passes through unchanged.
  EXPECT_EQ(parse_cmdline("title set by setproctitle"), "title set by setproctitle");
  // An invalid UTF-8 byte becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(parse_cmdline("x\xFF\0"s), "x\xEF\xBF\xBD");
}

TEST(BootTime, FromProcStat) {
  EXPECT_EQ(parse_boot_time("cpu 1 2\nbtime 1700000000\nprocesses 5\n"), 1700000000u);
  EXPECT_EQ(parse_boot_time("cpu 1 2\n"), std::nullopt);
  EXPECT_EQ(parse_boot_time("btime x\n"), std::nullopt);
  const BootClock c{1'700'000'000, 100};
  // Start time is btime plus whole seconds of ticks: 12345 / 100 = 123, giving 1700000123.
  EXPECT_EQ(start_time_from_ticks(c, 12'345), 1'700'000'123u);
  // 99 ticks is less than one second, so the start time is btime itself.
  EXPECT_EQ(start_time_from_ticks(c, 99), 1'700'000'000u);
}

}  // namespace
}  // namespace brevolin
