// The machine probes on the fixture machines, and the mappings from kernel figures to records.
#include "platform/machine_probes.h"

#include <gtest/gtest.h>

#include "fixture_roots.h"
#include "platform/linux/battery_probe.h"
#include "platform/linux/memory_probe.h"
#include "platform/linux/pci_ids.h"
#include "platform/linux/thermal_state.h"
#include "platform/linux/uptime.h"
#include "platform/probe_math.h"

namespace brevolin {
namespace {

using testing::fixture_roots;

constexpr std::uint64_t KiB = 1024;

// The first call has no earlier ticks to compare with, so it can only fill the baseline; the
// second call reports shares of the tick growth since then, and a failed read clears the baseline
// so the next good read starts over.
TEST(ReadCpu, FirstCallReportsZeroThenLoadFromTheDelta) {
  const testing::ScratchTree tree("cpu_probe");
  Roots roots;
  roots.proc = tree.str();
  auto write_stat = [&](const char* text) { tree.put("stat", text); };
  // Only the first three fields, the one-, five- and fifteen-minute averages, are expected to land
  // in cpu.load; the task counts and last pid are ignored.
  tree.put("loadavg", "1.52 1.10 0.87 3/1212 412334\n");

  std::vector<CoreTicks> ticks;
  CpuStats cpu;
  write_stat("cpu0 100 0 100 800 0 0 0 0\ncpu1 100 0 100 800 0 0 0 0\n");
  // With ticks empty there is nothing to subtract from, so every core reads 0 and ticks keeps this
  // reading, one entry per core line.
  read_cpu(roots, cpu, ticks);
  EXPECT_EQ(cpu.perCore, (std::vector<float>{0, 0}));
  EXPECT_EQ(cpu.total, 0);
  EXPECT_EQ(cpu.load, (std::array<double, 3>{1.52, 1.10, 0.87}));
  // One entry per "cpuN" line; this vector is the state carried from one call to the next.
  ASSERT_EQ(ticks.size(), 2u);

  // cpu0: 30 user + 10 nice + 10 system (irq) busy, 50 idle (iowait included); cpu1 idle.
  write_stat("cpu0 130 10 100 840 10 10 0 0\ncpu1 100 0 100 900 0 0 0 0\n");
  read_cpu(roots, cpu, ticks);
  // cpu0 grew by 100 ticks in all, 50 of them busy, so 50 %; cpu1 grew by 100 idle ticks, so 0.
  EXPECT_FLOAT_EQ(cpu.perCore[0], 50);
  EXPECT_FLOAT_EQ(cpu.perCore[1], 0);
  EXPECT_FLOAT_EQ(cpu.user, 20);   // (30 + 10) of 200
  EXPECT_FLOAT_EQ(cpu.system, 5);  // 10 of 200
  // The total is busy ticks over the ticks of both cores, 50 of 200, which is also user plus
  // system.
  EXPECT_FLOAT_EQ(cpu.total, 25);

  // Unreadable: empty per-core list, totals 0, baseline dropped.
  tree.remove("stat");
  // Without a stat file the stale baseline must go, or the next good read would be measured
  // against ticks from before the gap.
  read_cpu(roots, cpu, ticks);
  EXPECT_TRUE(cpu.perCore.empty());
  EXPECT_EQ(cpu.total, 0);
  EXPECT_TRUE(ticks.empty());
}

// The laptop fixture has zram and no zswap, so compressed comes from zram's own byte count rather
// than from a kilobyte figure.
TEST(ReadMemory, LaptopFigures) {
  MemoryStats m = read_memory(fixture_roots("laptop"));
  EXPECT_EQ(m.total, 16069876 * KiB);
  EXPECT_EQ(m.app, (6612300 + 901200) * KiB);
  EXPECT_EQ(m.wired, (210228 + 24112 + 81200) * KiB);
  EXPECT_EQ(m.compressed, 1310720u);  // zram's mm_stat, no zswap
  EXPECT_EQ(m.cached, (312400 + (6500120 - 901200) + 402112) * KiB);
  // used is built from its parts and free is the rest, so the parts of the breakdown add up to
  // total.
  EXPECT_EQ(m.used, m.wired + m.compressed + m.app);
  EXPECT_EQ(m.free, m.total - m.used - m.cached);
  EXPECT_EQ(m.swapTotal, 8388604 * KiB);
  EXPECT_EQ(m.swapUsed, (8388604 - 7340028) * KiB);
  EXPECT_EQ(m.pressure, MemoryPressure::normal);
  // pressurePct is the share of memory not available: 7712412 of 16069876 kB available is about 48
  // %, so about 52.
  EXPECT_NEAR(m.pressurePct, 100.0 - 7712412.0 * 100 / 16069876, 1e-4);
}

TEST(ReadMemory, DesktopUnderPressureAndMissingFile) {
  MemoryStats m = read_memory(fixture_roots("desktop"));
  EXPECT_EQ(m.compressed, 812300 * KiB);
  EXPECT_EQ(m.pressure, MemoryPressure::warning);  // some avg10 24.5; available 8.3 %
  EXPECT_EQ(m.free, (32787112 - 28892700 - 2024600) * KiB);
  // A root with no files yields a default record, with no partial figures.
  EXPECT_EQ(read_memory(fixture_roots("nowhere")), MemoryStats{});
}

// Each case sets total to 100 kB, so available_kb is also the available percentage; the psi pair
// is the some and full ten-second averages.
TEST(MemoryStatsFrom, PressureLevels) {
  struct Case {
    std::uint64_t available_kb;
    std::optional<MemoryPsi> psi;
    MemoryPressure want;
  };
  auto psi = [](double some, double full) { return MemoryPsi{some, full}; };
  for (const auto& c : std::initializer_list<Case>{
           {50, psi(0, 0), MemoryPressure::normal},
           {50, psi(20, 0), MemoryPressure::warning},
           {50, psi(19.99, 9.99), MemoryPressure::normal},
           {50, psi(0, 10), MemoryPressure::critical},
           {9, psi(0, 0), MemoryPressure::warning},
           {4, psi(0, 0), MemoryPressure::critical},
           {4, std::nullopt, MemoryPressure::critical},
           {50, std::nullopt, MemoryPressure::normal},
       }) {
    MemInfo m;
    m.mem_total = 100 * KiB;
    m.mem_available = c.available_kb * KiB;
    // The case table shows the thresholds: some at 20 or full at 10 raises the level, 19.99 and
    // 9.99 do not, 9 % available is a warning, 4 % is critical, and without PSI the available
    // share decides alone.
    EXPECT_EQ(memory_stats_from(m, 0, c.psi).pressure, c.want) << c.available_kb;
  }
  MemInfo none;  // no MemAvailable (very old kernels): PSI alone decides, pct stays 0
  none.mem_total = 100 * KiB;
  // With mem_available unset, pressurePct stays 0 instead of reporting the whole of memory as
  // under pressure.
  EXPECT_EQ(memory_stats_from(none, 0, psi(0, 0)).pressurePct, 0);
}

// Totals are sector counts times 512. Rates need a baseline from an earlier call, so the first
// call reports 0 and fills base.
TEST(ReadDisk, WholeDisksOnlyAndRatesFromTheBaseline) {
  DiskBaseline base;
  DiskStats d = read_disk(fixture_roots("desktop"), base);
  // nvme0n1 and sda; not the partitions, loop0 or dm-0.
  EXPECT_EQ(d.readTotal, (61234512ull + 8123456) * 512);
  EXPECT_EQ(d.writeTotal, (81234512ull + 412344) * 512);
  EXPECT_EQ(d.readBps, 0);
  EXPECT_EQ(d.writeBps, 0);
  // The first call records when its baseline was taken, and later calls divide the growth by the
  // time since then.
  ASSERT_TRUE(base.taken_at);
  EXPECT_EQ(base.disks.size(), 2u);
  // total is not taken from the fixture, so only its being positive is checked.
  EXPECT_GT(d.total, 0u);  // the space of the real "/"

  // Ten seconds earlier and 5,120 bytes fewer: 512 bytes per second; a shrunken counter gives 0.
  const auto base_at = UptimeClock::now() - std::chrono::seconds(10);
  base.taken_at = base_at;
  // Lowering sda's baseline by 10 sectors makes 5,120 bytes of growth.
  base.disks.at("sda").sectors_read -= 10;
  // Raising nvme0n1's written baseline makes its counter look as if it went back, which counts as
  // a reset and adds nothing.
  base.disks.at("nvme0n1").sectors_written += 1;
  d = read_disk(fixture_roots("desktop"), base);
  // The clock read after the call is later than the one the call used, so this bound is at most
  // the true rate; the upper bound of 512 holds because at least ten seconds passed.
  EXPECT_GE(d.readBps, 5120 / std::chrono::duration<double>(UptimeClock::now() - base_at).count());
  EXPECT_LE(d.readBps, 512.0);
  EXPECT_EQ(d.writeBps, 0);

  // Each listed name is looked up once and its answer kept while it stays listed: a kept "yes"
  // for loop0 is believed, and a name no longer listed is forgotten.
  EXPECT_EQ(base.counted.at("nvme0n1"), true);
  EXPECT_EQ(base.counted.at("loop0"), false);
  // The kept answer is trusted without a new lookup, so loop0's 2234 sectors join the read total.
  base.counted["loop0"] = true;
  // sdz is not in the fixture's diskstats, so its kept answer has to be dropped.
  base.counted["sdz"] = true;
  d = read_disk(fixture_roots("desktop"), base);
  EXPECT_EQ(d.readTotal, (61234512ull + 8123456 + 2234) * 512);
  EXPECT_FALSE(base.counted.count("sdz"));
}

TEST(ReadDisk, FailedReadKeepsTheBaseline) {
  // A baseline five seconds old with one entry, for sda, and no kept answers.
  DiskBaseline base{UptimeClock::now() - std::chrono::seconds(5), {{"sda", {0, 1000, 2000}}}, {}};
  const DiskBaseline before = base;
  // On a failed read the totals and rates are zero, and the baseline is left as it was so the next
  // good read still has something to compare with.
  DiskStats d = read_disk(fixture_roots("nowhere"), base);
  EXPECT_EQ(d.readTotal, 0u);
  EXPECT_EQ(d.readBps, 0);
  EXPECT_EQ(base.taken_at, before.taken_at);
  EXPECT_EQ(base.disks, before.disks);
}

// One /proc/diskstats after another, as disks come, go and reset; each step's bytes are the
// growth since the step before it, in 512-byte sectors.
TEST(ReadDisk, EachDiskCountsItsOwnGrowthFromItsSecondReading) {
  // One line of /proc/diskstats for a step, and whether the scratch tree marks that name as a
  // whole disk.
  struct Listed {
    const char* name;
    std::uint64_t read, written;  // sectors
    int diskseq;                  // 0: a partition, loop or dm device, never counted
  };
  // grew_* is the growth the rates must show, and *_total is the sum of the counters of the disks
  // that are counted.
  struct Step {
    const char* what;
    std::vector<Listed> listed;
    std::uint64_t grew_read, grew_written, read_total, written_total;  // sectors
  };
  // M sets up a device with a large lifetime count; G, in sectors, pushes sda past a 32-bit range
  // of counts.
  constexpr std::uint64_t M = 1000 * 1000;
  constexpr std::uint64_t G = std::uint64_t{1} << 30;
  // Each step shows its rule: a new disk's lifetime is left out of growth but counted in totals
  // (sdb, 40M sectors), sda1 and loop0 never count, a counter that goes back counts 0, and a new
  // diskseq under an old name starts over like a new disk.
  const std::vector<Step> steps = {
      {"first reading",
       {{"sda", 1000, 500, 1}, {"sda1", 900, 400, 0}, {"loop0", 70, 0, 0}},
       0,
       0,
       1000,
       500},
      {"a USB stick arrives with a lifetime on its counters",
       {{"sda", 1200, 600, 1},
        {"sda1", 1100, 500, 0},
        {"sdb", 40 * M, 9 * M, 5},
        {"loop0", 90, 0, 0}},
       200,
       100,
       1200 + 40 * M,
       600 + 9 * M},
      {"both grow",
       {{"sda", 1300, 650, 1}, {"sdb", 40 * M + 1000, 9 * M + 2000, 5}, {"loop0", 5000, 0, 0}},
       1100,
       2050,
       1300 + 40 * M + 1000,
       650 + 9 * M + 2000},
      {"the stick leaves while sda carries on", {{"sda", 1310, 670, 1}}, 10, 20, 1310, 670},
      {"sda's counters reset", {{"sda", 5, 3, 1}}, 0, 0, 5, 3},
      {"it grows from there", {{"sda", 105, 53, 1}}, 100, 50, 105, 53},
      {"a stick arrives", {{"sda", 105, 53, 1}, {"sdb", 100, 100, 6}}, 0, 0, 205, 153},
      {"another stick under the same name between two readings",
       {{"sda", 105, 53, 1}, {"sdb", 7000, 8000, 7}},
       0,
       0,
       7105,
       8053},
      {"it grows", {{"sda", 105, 53, 1}, {"sdb", 7500, 8000, 7}}, 500, 0, 7605, 8053},
      // Counters of sectors, 64-bit here: halfway up a 32-bit range a step back is no wrap.
      {"sda reads a few TiB",
       {{"sda", 3 * G, 2 * G + 53, 1}},
       3 * G - 105,
       2 * G,
       3 * G,
       2 * G + 53},
      {"and resets with the same diskseq", {{"sda", 5, 3, 1}}, 0, 0, 5, 3},
      {"it counts from there", {{"sda", 25, 13, 1}}, 20, 10, 25, 13},
  };
  const testing::ScratchTree tree("diskstats");
  Roots roots;
  // proc, sys and the volume all point into the scratch tree, so the test builds every file the
  // reader opens.
  roots.proc = tree.str() + "/proc";
  roots.sys = tree.str() + "/sys";
  roots.volume = tree.str();
  DiskBaseline base;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::string stats;
    for (const Listed& l : step.listed) {
      // The fields follow the /proc/diskstats order: major, minor, name, reads, merged reads,
      // sectors read, read time, writes, merged writes, sectors written, write time, then three
      // more.
      stats += "   8       0 " + std::string(l.name) + " 10 0 " + std::to_string(l.read) +
               " 5 20 0 " + std::to_string(l.written) + " 9 0 0 0\n";
      const std::string at = std::string("sys/block/") + l.name;
      // Only whole disks get a device entry and a diskseq; the others are left without them, which
      // keeps them out of the counts.
      if (l.diskseq > 0) {
        tree.put(at + "/device", "");
        tree.put(at + "/diskseq", std::to_string(l.diskseq) + "\n");
      }
    }
    tree.put("proc/diskstats", stats);
    // A baseline long ago makes the clock's own pace negligible: rate × 1000 s is the bytes.
    if (base.taken_at) base.taken_at = UptimeClock::now() - std::chrono::seconds(1000);
    const DiskStats d = read_disk(roots, base);
    const double grew_read = step.grew_read * 512.0, grew_written = step.grew_written * 512.0;
    // The 1 % slack covers the clock running during the call; the tiny absolute slack makes an
    // expected 0 demand a rate of effectively 0.
    EXPECT_NEAR(d.readBps * 1000, grew_read, grew_read * 0.01 + 1e-9);
    EXPECT_NEAR(d.writeBps * 1000, grew_written, grew_written * 0.01 + 1e-9);
    EXPECT_EQ(d.readTotal, step.read_total * 512);
    EXPECT_EQ(d.writeTotal, step.written_total * 512);
  }
}

// A counter that went back: a wrap only where it is 32-bit and went back from near its top across
// 2^32, else a reset that counts nothing.
TEST(CounterGrowth, WrapOnlyFromTheTopOfA32BitCounterElseReset) {
  // Wrap is accepted only when then is below 2^32, wide is false and the growth across the wrap,
  // now + 2^32 - then, is at most 256 MiB: k32 - 200M to 56M is exactly 256M and counts, 56M + 1
  // is a reset.
  constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
  constexpr std::uint64_t G = std::uint64_t{1} << 30;
  constexpr std::uint64_t M = std::uint64_t{1} << 20;
  struct Case {
    const char* what;
    std::uint64_t then, now;
    bool wide;
    std::uint64_t grew;
  };
  const Case cases[] = {
      {"grows", 1000, 5000, false, 4000},
      {"stands still", 5000, 5000, false, 0},
      {"wraps from just below 2^32", k32 - 100, 50, false, 150},
      {"wraps across a step of 256 MiB", k32 - 200 * M, 56 * M, false, 256 * M},
      {"a step of more than 256 MiB is a reset", k32 - 200 * M, 56 * M + 1, false, 0},
      {"reset from 3 GiB", 3 * G, 1000, false, 0},
      {"reset from 2 GiB", 2 * G, 0, false, 0},
      {"reset from just below 4 GiB of a 64-bit counter", k32 - 100, 50, true, 0},
      {"reset from above 2^32", k32 + 10, 5, false, 0},
      {"grows past 2^32", k32 - 10, k32 + 10, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The order is now, then, wide; wide says the counter is known to be 64-bit, so going back is
    // always a reset.
    EXPECT_EQ(counter_growth(c.now, c.then, c.wide), c.grew);
  }
}

TEST(ReadNetwork, CountsThePhysicalInterfaceOnceAndKeepsTheBaselineOnFailure) {
  // enp5s0 has a device behind it; docker0 is a bridge whose bytes that leave the machine also
  // cross enp5s0, and lo never counts.
  NetBaseline base;
  NetworkStats n = read_network(fixture_roots("desktop"), base);
  // These totals are enp5s0's alone; counting docker0 as well would count each byte that leaves
  // through the bridge twice.
  EXPECT_EQ(n.inTotal, 9123412341ull);
  EXPECT_EQ(n.outTotal, 812341234ull);
  EXPECT_EQ(n.inBps, 0);

  // 2,000 bytes over the time since a baseline two seconds before this call: at most 1,000 per
  // second, and at least what the clock read after the call gives, however slowly it ran.
  const auto base_at = UptimeClock::now() - std::chrono::seconds(2);
  base.taken_at = base_at;
  // 2,000 bytes of received growth on enp5s0 only; outBps must stay 0.
  base.devices.at("enp5s0").rx_bytes -= 2000;
  n = read_network(fixture_roots("desktop"), base);
  const double slowest = 2000 / std::chrono::duration<double>(UptimeClock::now() - base_at).count();
  EXPECT_GE(n.inBps, slowest);
  EXPECT_LE(n.inBps, 1000.0);
  EXPECT_EQ(n.outBps, 0);

  const NetBaseline before = base;
  // A failed read gives an empty record and leaves the baseline as it was, as read_disk does.
  n = read_network(fixture_roots("nowhere"), base);
  EXPECT_EQ(n, NetworkStats{});
  EXPECT_EQ(base.taken_at, before.taken_at);
  EXPECT_EQ(base.devices, before.devices);
}

// One /proc/net/dev after another, as interfaces come, go and reset; each step's bytes are the
// growth since the step before it.
TEST(ReadNetwork, EachInterfaceCountsItsOwnGrowthFromItsSecondReading) {
  // One line of /proc/net/dev for a step, with the ifindex the scratch tree gives that name.
  struct Listed {
    const char* name;
    std::uint64_t rx, tx;
    int ifindex;
  };
  struct Step {
    const char* what;
    std::vector<Listed> listed;
    std::uint64_t grew_in, grew_out, in_total, out_total;
  };
  // MB gives a new interface a large lifetime count; G and k32 push eth0 across a 32-bit range.
  constexpr std::uint64_t MB = 1000 * 1000;
  constexpr std::uint64_t G = std::uint64_t{1} << 30;
  constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
  // physical_eth0 decides whether eth0 gets a device entry, and with it whether the virtual
  // interfaces count.
  struct Machine {
    const char* what;
    bool physical_eth0;
    std::vector<Step> steps;
  };
  // In the container, veth1 counts and lo and ifb0 do not; with a physical eth0, only eth0 counts.
  // Once eth0 has passed 2^32 it is known to be 64-bit, so its later step back from near 2^32 is a
  // reset, not a wrap.
  const std::vector<Machine> machines = {
      {"a container: only virtual interfaces, eth0 one end of a pair",
       false,
       {
           {"first reading",
            {{"lo", 500, 500, 1}, {"eth0", 1000, 500, 2}, {"ifb0", 7000, 7000, 3}},
            0,
            0,
            1000,
            500},
           {"a pair end arrives with a lifetime on its counters",
            {{"lo", 900, 900, 1},
             {"eth0", 3000, 1500, 2},
             {"ifb0", 9000, 9000, 3},
             {"veth1", 57 * MB, 60 * MB, 9}},
            2000,
            1000,
            3000 + 57 * MB,
            1500 + 60 * MB},
           {"both grow",
            {{"eth0", 4000, 2000, 2},
             {"ifb0", 9500, 9500, 3},
             {"veth1", 57 * MB + 1000, 60 * MB + 3000, 9}},
            2000,
            3500,
            4000 + 57 * MB + 1000,
            2000 + 60 * MB + 3000},
           {"it leaves while eth0 carries on", {{"eth0", 5000, 2500, 2}}, 1000, 500, 5000, 2500},
           {"eth0's counters reset", {{"eth0", 100, 50, 2}}, 0, 0, 100, 50},
           {"another eth0 under the same name", {{"eth0", 9000, 9000, 7}}, 0, 0, 9000, 9000},
           {"it grows", {{"eth0", k32 - 100, 10000, 7}}, k32 - 9100, 1000, k32 - 100, 10000},
           {"its 32-bit counter wraps", {{"eth0", 50, 10500, 7}}, 150, 500, 50, 10500},
           {"it stands at 3 GiB", {{"eth0", 3 * G, 10500, 7}}, 3 * G - 50, 0, 3 * G, 10500},
           {"and resets with the same ifindex", {{"eth0", 1000, 20, 7}}, 0, 0, 1000, 20},
           {"it counts from there", {{"eth0", 6000, 520, 7}}, 5000, 500, 6000, 520},
           {"it passes 2^32", {{"eth0", k32 + 6000, 520, 7}}, k32, 0, k32 + 6000, 520},
           {"and resets", {{"eth0", 10, 0, 7}}, 0, 0, 10, 0},
           {"it nears 2^32 again", {{"eth0", k32 - 100, 0, 7}}, k32 - 110, 0, k32 - 100, 0},
           {"its counter is 64-bit: going back is a reset", {{"eth0", 50, 0, 7}}, 0, 0, 50, 0},
       }},
      {"a machine with a physical interface: pairs, bridges and mirrors carry the same bytes",
       true,
       {
           {"first reading", {{"eth0", 1000, 500, 2}, {"docker0", 10, 10, 4}}, 0, 0, 1000, 500},
           {"a pair end arrives and the bridge grows",
            {{"eth0", 3000, 1500, 2},
             {"docker0", 5000, 5000, 4},
             {"veth1", 57 * MB, 60 * MB, 9},
             {"ifb0", 3000, 1500, 3}},
            2000,
            1000,
            3000,
            1500},
           {"the pair end carries on",
            {{"eth0", 3500, 1600, 2}, {"veth1", 58 * MB, 61 * MB, 9}, {"ifb0", 3500, 1600, 3}},
            500,
            100,
            3500,
            1600},
       }},
  };
  for (const Machine& m : machines) {
    SCOPED_TRACE(m.what);
    const testing::ScratchTree tree("net_dev");
    Roots roots;
    roots.proc = tree.str() + "/proc";
    roots.sys = tree.str() + "/sys";
    NetBaseline base;
    for (const Step& step : m.steps) {
      SCOPED_TRACE(step.what);
      std::string dev = "Inter-|   Receive\n face |bytes    packets\n";
      for (const Listed& l : step.listed) {
        dev += "  " + std::string(l.name) + ": " + std::to_string(l.rx) + " 0 0 0 0 0 0 0 " +
               std::to_string(l.tx) + " 0 0 0 0 0 0 0\n";
        const std::string at = std::string("sys/class/net/") + l.name;
        // lo gets a different flags value from every other interface.
        tree.put(at + "/flags", std::string(l.name) == "lo" ? "0x9\n" : "0x1003\n");
        tree.put(at + "/ifindex", std::to_string(l.ifindex) + "\n");
        if (m.physical_eth0 && std::string(l.name) == "eth0") tree.put(at + "/device", "");
        // Only docker0 gets a bridge entry.
        if (std::string(l.name) == "docker0") tree.put(at + "/bridge/stp_state", "0\n");
      }
      tree.put("proc/net/dev", dev);
      // A baseline long ago makes the clock's own pace negligible: rate × 1000 s is the bytes.
      const bool first = !base.taken_at;
      // Before the first call base.taken_at is empty, so there is no baseline to move back yet.
      if (!first) base.taken_at = UptimeClock::now() - std::chrono::seconds(1000);
      const NetworkStats n = read_network(roots, base);
      EXPECT_NEAR(n.inBps * 1000, static_cast<double>(step.grew_in), step.grew_in * 0.01 + 1e-9);
      EXPECT_NEAR(n.outBps * 1000, static_cast<double>(step.grew_out), step.grew_out * 0.01 + 1e-9);
      EXPECT_EQ(n.inTotal, step.in_total);
      EXPECT_EQ(n.outTotal, step.out_total);
    }
  }
}

TEST(ReadGpu, BusyAmdCardAndNoneElsewhere) {
  PciNames names;
  // The names cache is filled by the lookup; one entry shows the card was looked up once.
  auto gpu = read_gpu(fixture_roots("desktop"), &names);
  ASSERT_TRUE(gpu);
  EXPECT_EQ(gpu->name, "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");  // no product_name: pci.ids
  EXPECT_EQ(names.by_id.size(), 1u);
  Roots without_ids = fixture_roots("desktop");
  // With no readable pci.ids, the name falls back to the driver's name.
  without_ids.share = "/nonexistent";
  EXPECT_EQ(read_gpu(without_ids)->name, "amdgpu");  // then the driver
  EXPECT_FLOAT_EQ(gpu->utilization, 37);
  EXPECT_EQ(gpu->memoryUsed, 1523712000u);
  // A card with no load figure gives no record, not one with 0 % load.
  EXPECT_FALSE(read_gpu(fixture_roots("laptop")));  // i915 reports no load
  EXPECT_FALSE(read_gpu(fixture_roots("vm")));
}

TEST(ReadGpu, SuspendedCardIsIdleAndBusierCardWins) {
  const testing::ScratchTree tree("drm_probe");
  auto put = [&](const std::string& rel, const std::string& text) { tree.put(rel, text); };
  put("class/drm/card0/device/gpu_busy_percent", "30\n");
  put("class/drm/card0/device/product_name", "Radeon 780M\n");
  // Its load file would wake it; the test cannot tell, but the value must not be used.
  put("class/drm/card1/device/gpu_busy_percent", "99\n");
  put("class/drm/card1/device/power/runtime_status", "suspended\n");
  put("class/drm/card1/device/product_name", "Radeon RX 7600S\n");
  Roots roots;
  roots.sys = tree.str();
  auto gpu = read_gpu(roots);
  ASSERT_TRUE(gpu);
  EXPECT_EQ(gpu->name, "Radeon 780M");
  EXPECT_EQ(gpu->utilization, 30);

  // card2 has no product_name, so the name shows whether it was picked.
  put("class/drm/card2/device/gpu_busy_percent", "30\n");  // a tie keeps the first card
  put("class/drm/card3/device/gpu_busy_percent", "31\n");
  put("class/drm/card3/device/product_name", "Third\n");
  EXPECT_EQ(read_gpu(roots)->name, "Third");
  // A busy figure above 100 is held at 100.
  put("class/drm/card3/device/gpu_busy_percent", "250\n");  // held at 100
  EXPECT_EQ(read_gpu(roots)->utilization, 100);
}

// Device lines sit under their vendor after one tab, two tabs mark subsystem lines, and the class
// section starting with "C" is not a vendor list.
TEST(PciIds, DeviceNameUnderItsOwnVendorOnly) {
  const std::string ids =
      "# comment\n"
      "10de  NVIDIA Corporation\n\t73bf  Not this one\n"
      "1002  AMD\n\t1304  Kaveri\n\t\t1002 73bf  A subsystem, not a device\n"
      "\t73bf  Navi 21  \r\n"
      "C 03  Display controller\n\t00  VGA compatible controller\n";
  // Each tuple is vendor, device, and the name expected; "Navi 21" comes back without its trailing
  // spaces and carriage return.
  const std::tuple<std::uint16_t, std::uint16_t, std::optional<std::string>> cases[] = {
      {0x1002, 0x73bf, "Navi 21"},    {0x10de, 0x73bf, "Not this one"},
      {0x1002, 0x1304, "Kaveri"},     {0x1002, 0x9999, std::nullopt},
      {0x1234, 0x0000, std::nullopt}, {0x0003, 0x0000, std::nullopt}};
  for (const auto& [vendor, device, want] : cases)
    EXPECT_EQ(parse_pci_device_name(ids, vendor, device), want)
        << std::hex << vendor << ":" << device;
  EXPECT_EQ(parse_pci_device_name("", 1, 1), std::nullopt);
  // A device line with an id but no name gives no name.
  EXPECT_EQ(parse_pci_device_name("1002  AMD\n\t73bf", 0x1002, 0x73bf), std::nullopt);
}

TEST(ReadBattery, LaptopOnBatteryAndNoneForPeripherals) {
  auto p = read_battery(fixture_roots("laptop"));
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->level, 57);
  EXPECT_FALSE(p->charging);
  EXPECT_FALSE(p->pluggedIn);
  EXPECT_NEAR(p->watts, -7.41, 1e-4);
  EXPECT_EQ(p->cycleCount, 212u);
  // Health is full capacity over design capacity, 52 of 55.
  EXPECT_NEAR(p->health, 52.0 / 55.0 * 100, 1e-3);
  EXPECT_FALSE(p->temperatureC);
  EXPECT_EQ(p->minutesToEmpty, 240u);  // 29.64 Wh at 7.41 W
  EXPECT_FALSE(p->minutesToFull);
  // A mouse's battery (scope Device) is not the machine's.
  EXPECT_FALSE(read_battery(fixture_roots("desktop")));
  // The vm has no battery at all.
  EXPECT_FALSE(read_battery(fixture_roots("vm")));
}

TEST(PowerStatsFrom, Rules) {
  BatteryAttributes b;
  b.status = "Charging";
  b.charge_now = 2500000;
  // There is no capacity figure, so the level comes from charge_now / charge_full: 2500000 of
  // 5000000, 50 %.
  b.charge_full = 5000000;
  b.charge_full_design = 4000000;
  // Watts is voltage times the size of the current: 12 V × 1.5 A = 18 W.
  b.voltage_now = 12000000;
  b.current_now = -1500000;  // some drivers sign it; the status decides
  b.time_to_full_avg = 1800;
  b.time_to_empty_avg = 3600;
  b.temp = 312;
  // A cycle count of -1 becomes 0.
  b.cycle_count = -1;
  auto p = power_stats_from(b);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->level, 50);    // no capacity: charge_now / charge_full
  EXPECT_FLOAT_EQ(p->health, 100);  // held at 100
  EXPECT_TRUE(p->charging);
  EXPECT_TRUE(p->pluggedIn);  // no mains supply readable: not discharging
  EXPECT_FLOAT_EQ(p->watts, 18);
  EXPECT_EQ(p->cycleCount, 0u);
  // temp is in tenths of a degree: 312 is 31.2 °C.
  EXPECT_FLOAT_EQ(*p->temperatureC, 31.2f);
  EXPECT_FALSE(p->minutesToEmpty);  // never while plugged in
  // 1800 seconds of time_to_full_avg is 30 minutes.
  EXPECT_EQ(p->minutesToFull, 30u);

  BatteryAttributes gone = b;
  // A battery marked not present gives no record, whatever else it reports.
  gone.present = 0;
  EXPECT_FALSE(power_stats_from(gone));
  BatteryAttributes no_level;
  no_level.status = "Unknown";
  EXPECT_FALSE(power_stats_from(no_level));

  BatteryAttributes on_battery;
  on_battery.status = "Discharging";
  on_battery.capacity = 140;                  // clamped
  on_battery.time_to_empty_avg = 65535 * 60;  // not believed
  on_battery.time_to_empty_now = 90 * 60;
  // The mains state is known and not set online, so this battery is taken as unplugged.
  on_battery.mains_known = true;
  p = power_stats_from(on_battery);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->level, 100);
  EXPECT_EQ(p->minutesToEmpty, 90u);
  EXPECT_FALSE(p->minutesToFull);
  // With no full or design capacity given, health is 0.
  EXPECT_EQ(p->health, 0);

  BatteryAttributes full = on_battery;
  full.status = "Not charging";
  full.mains_online = true;  // mains present decides, whatever the status
  p = power_stats_from(full);
  EXPECT_TRUE(p->pluggedIn);
  EXPECT_FALSE(p->minutesToEmpty);
}

TEST(ThermalState, HighestTripReached) {
  // Temperatures and trips are in millidegrees; a trip counts as reached at equal temperature, as
  // 55000 against 55000 shows.
  auto zone = [](std::int64_t t, std::vector<TripPoint> trips) {
    return ZoneReading{t, std::move(trips)};
  };
  struct Case {
    std::vector<ZoneReading> zones;
    ThermalState want;
  };
  // An active trip gives fair, passive gives serious and hot gives critical; a trip of 0 is
  // ignored, and across zones the worst state wins.
  for (const auto& c : std::vector<Case>{
           {{}, ThermalState::nominal},
           {{zone(50000, {{"critical", 107000}, {"active", 55000}})}, ThermalState::nominal},
           {{zone(55000, {{"critical", 107000}, {"active", 55000}})}, ThermalState::fair},
           {{zone(96000, {{"passive", 95000}, {"active", 55000}})}, ThermalState::serious},
           {{zone(40000, {{"passive", 0}})}, ThermalState::nominal},  // unset trip
           {{zone(60000, {{"active", 50000}}), zone(101000, {{"hot", 100000}})},
            ThermalState::critical},
       }) {
    EXPECT_EQ(thermal_state_from(c.zones), c.want);
  }
  EXPECT_EQ(read_thermal_state(fixture_roots("laptop")),
            ThermalState::fair);  // acpitz past its fan trip
  EXPECT_EQ(read_thermal_state(fixture_roots("vm")), ThermalState::nominal);
}

// Uptime comes from the boot-time clock, so a stepped wall clock (btime in stat moves with it)
// cannot make it wrong.
TEST(ReadUptime, FromTheBootTimeClock) {
  EXPECT_EQ(read_uptime_secs(fixture_roots("laptop")), 5558u);
  EXPECT_FALSE(read_uptime_secs(fixture_roots("nowhere")));
  // The first field is cut down to whole seconds, 12.99 to 12; empty, negative, NaN, too large or
  // non-numeric text gives no value.
  for (const auto& [text, want] :
       std::vector<std::pair<std::string, std::optional<std::uint64_t>>>{{"12.99 40.00\n", 12},
                                                                         {"0.00 0.00", 0},
                                                                         {"", std::nullopt},
                                                                         {"-3 1", std::nullopt},
                                                                         {"nan 1", std::nullopt},
                                                                         {"1e300 1", std::nullopt},
                                                                         {"x 1", std::nullopt}})
    EXPECT_EQ(parse_uptime(text), want) << text;
}

}  // namespace
}  // namespace brevolin
