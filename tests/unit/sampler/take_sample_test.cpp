#include "sampler/take_sample.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

// A laptop's /proc and /sys; its process table is empty, so only the machine figures move.
SamplerState laptop_state() {
  SamplerState s;
  s.roots.proc = BREVOLIN_FIXTURES "/laptop/proc";
  s.roots.sys = BREVOLIN_FIXTURES "/laptop/sys";
  s.roots.etc = BREVOLIN_FIXTURES "/laptop/etc";
  s.roots.home = BREVOLIN_FIXTURES "/claude-home-basic";
  s.process_sampler.roots = s.roots;
  s.process_sampler.run_ps = [] { return std::optional<std::string>(); };
  s.sensor_handles = open_sensors(s.roots);
  return s;
}

// The laptop's /proc copied where a test may rewrite its files; removed at the end of the test.
class LaptopProcCopy {
 public:
  explicit LaptopProcCopy(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::copy(BREVOLIN_FIXTURES "/laptop/proc", path_,
                          std::filesystem::copy_options::recursive);
  }
  ~LaptopProcCopy() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  LaptopProcCopy(const LaptopProcCopy&) = delete;
  LaptopProcCopy& operator=(const LaptopProcCopy&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The sampler's two clocks as a test sets them: each moves only when the test moves it.
struct SetClocks {
  UptimeClock::time_point now = UptimeClock::time_point{} + std::chrono::hours(1000);
  // Noon, so a few minutes either way stay on one local day.
  std::uint64_t wall = local_midnight_ms(1'797'200'000'000) + 12 * 3'600'000;

  SamplerClock clock() {
    SamplerClock c;
    c.now = [this] { return now; };
    c.sleep = [this](UptimeClock::duration d) { now += d; };
    c.wall_ms = [this] { return wall; };
    return c;
  }
  void pass(UptimeClock::duration d) {
    now += d;
    wall += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
};

// HOME (and so the support directory) in a folder of the test's own, restored afterwards.
class HomeScope {
 public:
  HomeScope() {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home_.path.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  ~HomeScope() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  HomeScope(const HomeScope&) = delete;
  HomeScope& operator=(const HomeScope&) = delete;

  bool history_saved() const {
    return home_.exists(".local/share/app.brevolin.desktop/history.json");
  }

 private:
  testing::TempDir home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(TakeSample, FirstIsFullThenLightCarriesTheRest) {
  SamplerState s = laptop_state();
  Frame first = take_sample(s, /*full=*/false, 2.0f);
  ASSERT_TRUE(s.last_full_frame);
  EXPECT_EQ(*s.last_full_frame, first);
  EXPECT_EQ(s.sample_count, 1u);
  EXPECT_GT(first.system.memory.total, 0u);
  EXPECT_EQ(first.intervalSecs, 2.0f);
  ASSERT_TRUE(s.cached_battery);  // read on the first full sample
  EXPECT_EQ(first.system.power, s.cached_battery);

  s.last_full_frame->verdict.headline = "carried";
  s.last_full_frame->warnings = {"carried"};
  Frame light = take_sample(s, false, 5.0f);
  EXPECT_EQ(s.sample_count, 2u);
  EXPECT_EQ(light.verdict.headline, "carried");
  EXPECT_EQ(light.warnings, std::vector<std::string>{"carried"});
  EXPECT_EQ(light.system.processCount, first.system.processCount);
  EXPECT_EQ(light.intervalSecs, 5.0f);
  // The page counts a frame's rates for the seconds the history counts them for.
  EXPECT_EQ(first.sampleSecs, 2.0);
  EXPECT_EQ(light.sampleSecs, s.history_store.recent.back().seconds);
  EXPECT_GE(light.t, first.t);
  EXPECT_EQ(s.last_full_frame->verdict.headline, "carried");  // a light sample keeps it
}

TEST(TakeSample, BatteryCadenceCountsEverySample) {
  SamplerState s = laptop_state();
  take_sample(s, true, 2.0f);  // count 0: read
  for (std::uint64_t count = 1; count <= 6; ++count) {
    s.cached_battery->level = 1;  // a re-read replaces it with the fixture's value
    take_sample(s, true, 2.0f);
    bool reread = count % 5 == 0;
    EXPECT_EQ(s.cached_battery->level != 1, reread) << "full sample starting at count " << count;
  }
}

// The first frame's CPU figures are measured from the ticks read at start-up, not reported as 0.
TEST(TakeSample, FirstSampleMeasuresFromStartUp) {
  const LaptopProcCopy copy("take-sample-proc");
  const auto& proc = copy.path();
  const auto write_stat = [&](const char* text) {
    std::ofstream(proc / "stat", std::ios::trunc) << text;
  };
  for (const bool primed : {false, true}) {
    SamplerState s = laptop_state();
    s.roots.proc = s.process_sampler.roots.proc = proc.string();
    write_stat("cpu0 100 0 100 800 0 0 0 0\ncpu1 100 0 100 800 0 0 0 0\nbtime 1797200000\n");
    if (primed) prime_sampler(s);
    write_stat("cpu0 150 0 100 850 0 0 0 0\ncpu1 100 0 100 900 0 0 0 0\nbtime 1797200000\n");
    const Frame first = take_sample(s, true, 2.0f);
    EXPECT_FLOAT_EQ(first.system.cpu.total, primed ? 25.f : 0.f) << (primed ? "primed" : "cold");
  }
}

// The history counts a sample's rate over the sample's duration: the bytes it records are the
// bytes the counters grew by, never more.
TEST(TakeSample, RecordedTrafficIsWhatTheCountersGrewBy) {
  const LaptopProcCopy copy("take-sample-net");
  const auto& proc = copy.path();
  const auto write_dev = [&](std::uint64_t rx, std::uint64_t tx) {
    std::ofstream(proc / "net" / "dev", std::ios::trunc)
        << "Inter-|\n face |\nwlp0s20f3: " << rx << " 0 0 0 0 0 0 0 " << tx << " 0 0 0 0 0 0 0\n";
  };
  SamplerState s = laptop_state();
  s.roots.proc = s.process_sampler.roots.proc = proc.string();
  write_dev(1000, 1000);
  (void)take_sample(s, true, 2.0f);
  write_dev(1000 + 5'000'000, 1000 + 2'000'000);
  // Two seconds on, as the sampler's pace has them (a duration under 0.1 s would be held at it).
  ASSERT_TRUE(s.last_sample_at && s.net_baseline.taken_at);
  const auto before = *s.last_sample_at - std::chrono::seconds(2);
  s.last_sample_at = s.net_baseline.taken_at = before;
  (void)take_sample(s, false, 2.0f);
  ASSERT_TRUE(s.history_store.open_minute);
  EXPECT_NEAR(s.history_store.open_minute->sums.netIn, 5'000'000, 1e-3);
  EXPECT_NEAR(s.history_store.open_minute->sums.netOut, 2'000'000, 1e-3);
}

// The unsaved history is five minutes old by the uptime clock, whatever the wall clock did
// meanwhile: set back two hours (NTP correcting a clock kept in local time), it would otherwise
// hold the save off for two hours and five minutes, and a crash lose all of it.
TEST(TakeSample, SavesFiveMinutesAfterTheFirstUnsavedSampleWhereverTheWallClockGoes) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  constexpr std::int64_t kTwoHours = 7'200'000;
  for (const std::int64_t step : {std::int64_t{0}, -kTwoHours, kTwoHours}) {
    const HomeScope home;
    SamplerState s = laptop_state();
    SetClocks c;
    const SamplerClock clock = c.clock();
    (void)take_sample(s, true, 2.0f, clock);
    const UptimeClock::time_point first = c.now;
    c.pass(seconds(2));
    c.wall += static_cast<std::uint64_t>(step);
    (void)take_sample(s, true, 2.0f, clock);
    (void)take_sample(s, false, 2.0f, clock);
    c.pass(first + seconds(300) - c.now);
    (void)take_sample(s, true, 2.0f, clock);
    EXPECT_FALSE(home.history_saved()) << "wall clock stepped by " << step << " ms: saved early";
    c.pass(milliseconds(1));
    (void)take_sample(s, false, 2.0f, clock);
    EXPECT_FALSE(home.history_saved()) << "a light sample saved, after a step of " << step;
    (void)take_sample(s, true, 2.0f, clock);
    EXPECT_TRUE(home.history_saved()) << "wall clock stepped by " << step << " ms: no save";
    EXPECT_FALSE(s.history_store.dirty);
  }
}

// The bytes a sample counts are what the counters grew by over the seconds since the sample
// before, however many: a program stopped for 160 s (Ctrl+Z) counts all of the gap, and two
// samples 50 ms apart count their 50 ms, not more. A wrap counts across; a reset counts nothing
// it cannot know, never a byte twice.
TEST(TakeSample, RecordedBytesAreWhatTheCountersGrewByWhateverTheGap) {
  struct Case {
    const char* name;
    std::chrono::milliseconds gap;
    std::uint64_t rx_before, rx_after;            // the interface's received bytes
    std::uint64_t written_before, written_after;  // the disk's sectors written
    double received, written;                     // counted
  };
  constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
  const Case cases[] = {
      {"a 160 s stop", std::chrono::seconds(160), 1000, 1000 + 209'000'000, 5000, 5000 + 408'203,
       209'000'000, 408'203.0 * 512},
      {"two samples 50 ms apart", std::chrono::milliseconds(50), 1000, 101'000, 5000, 5200, 100'000,
       200.0 * 512},
      {"a 160 s stop across a 32-bit wrap", std::chrono::seconds(160), k32 - 100'000'000,
       109'000'000, 5000, 5000, 209'000'000, 0},
      {"a counter reset in a 160 s stop", std::chrono::seconds(160), 4'000'000'000, 1000, 9000, 10,
       0, 0},
  };
  for (const Case& c : cases) {
    const LaptopProcCopy copy("take-sample-gap");
    const auto& proc = copy.path();
    const auto write_counters = [&](std::uint64_t rx, std::uint64_t sectors_written) {
      std::ofstream(proc / "net" / "dev", std::ios::trunc)
          << "Inter-|\n face |\nwlp0s20f3: " << rx << " 0 0 0 0 0 0 0 1000 0 0 0 0 0 0 0\n";
      std::ofstream(proc / "diskstats", std::ios::trunc)
          << " 259       0 nvme0n1 10 0 80 1 20 0 " << sectors_written << " 2 0 3 3 0 0 0 0 0 0\n";
    };
    SamplerState s = laptop_state();
    s.roots.proc = s.process_sampler.roots.proc = proc.string();
    SetClocks clocks;
    const SamplerClock clock = clocks.clock();
    write_counters(c.rx_before, c.written_before);
    (void)take_sample(s, true, 2.0f, clock);
    const double written_first = s.history_store.disk_written_day.second;
    write_counters(c.rx_after, c.written_after);
    clocks.pass(c.gap);
    const Frame after = take_sample(s, false, 2.0f, clock);
    const double gap = std::chrono::duration<double>(c.gap).count();
    EXPECT_DOUBLE_EQ(after.sampleSecs, gap) << c.name;
    EXPECT_DOUBLE_EQ(s.history_store.recent.back().seconds, gap) << c.name;
    ASSERT_TRUE(s.history_store.open_minute) << c.name;
    EXPECT_NEAR(s.history_store.open_minute->sums.netIn, c.received, 1e-3) << c.name;
    EXPECT_NEAR(s.history_store.disk_written_day.second - written_first, c.written, 1e-3) << c.name;
  }
}

// A light sample carries the apps' rates of the last full sample. After a gap longer than planned
// (the program stopped with Ctrl+Z), an app is credited with what its counters grew by over the
// gap, and one that ended as the gap began with nothing more: never a rate from before the gap
// times the gap. A sample on time still carries the rates it was planned to.
TEST(TakeSample, AppsAreCreditedWithWhatTheyWroteWhateverTheGap) {
  struct Case {
    const char* name;
    std::chrono::seconds gap;
    bool ender_runs;                     // still running after the gap
    std::uint64_t written_in_gap;        // by the writer, as its counter grows
    double writer_credit, ender_credit;  // disk bytes credited for the gap
    double writer_net_credit;            // network bytes, from the poller's rate before the gap
  };
  constexpr std::uint64_t kMB = 1'000'000;
  const Case cases[] = {
      {"a 420 s stop", std::chrono::seconds(420), false, 210 * kMB, 210.0 * kMB, 0, 4 * 1000.0},
      {"a 30 s stop", std::chrono::seconds(30), true, 15 * kMB, 15.0 * kMB, 30.0 * 18 * kMB,
       4 * 1000.0},
      {"a sample on time", std::chrono::seconds(2), true, 1 * kMB, 2.0 * kMB, 2.0 * 18 * kMB,
       2 * 1000.0},
  };
  for (const Case& c : cases) {
    const LaptopProcCopy copy("take-sample-apps");
    const auto& proc = copy.path();
    const auto process = [&](int pid, const std::string& comm, int uid, std::uint64_t written) {
      const auto dir = proc / std::to_string(pid);
      std::filesystem::create_directories(dir);
      // A process that writes spends processor time doing it (an idle one's counters are not
      // read again at every sample).
      std::ofstream(dir / "stat", std::ios::trunc)
          << pid << " (" << comm << ") S 1 " << pid << " " << pid << " 0 -1 4194304 0 0 0 0 "
          << 5 + written / kMB << " 5 0 0 20 0 1 0 " << 40000 + pid << " 0 0 0\n";
      std::ofstream(dir / "status") << "Uid:\t" << uid << "\t" << uid << "\t" << uid << "\t" << uid
                                    << "\nRssAnon:\t1000 kB\n";
      std::ofstream(dir / "cmdline") << "/opt/" << comm << std::string(1, '\0');
      std::ofstream(dir / "io", std::ios::trunc)
          << "read_bytes: 0\nwrite_bytes: " << written << "\n";
    };
    SamplerState s = laptop_state();
    s.roots.proc = s.process_sampler.roots.proc = proc.string();
    SetClocks clocks;
    const SamplerClock clock = clocks.clock();
    process(4001, "writer", 1500, 0);
    process(4002, "ender", 1501, 0);
    (void)take_sample(s, true, 2.0f, clock);
    // Two seconds on: 1 MB/s and 18 MB/s; the poller saw the writer receive 1000 B/s.
    clocks.pass(std::chrono::seconds(2));
    process(4001, "writer", 1500, 2 * kMB);
    process(4002, "ender", 1501, 36 * kMB);
    NetRates net;
    net.rates[4001] = {1000.0, 0.0};
    net.taken_at = clocks.now - std::chrono::seconds(1);
    s.net_rates->replace(std::move(net));
    (void)take_sample(s, true, 2.0f, clock);
    const std::string writer = s.process_groups.at(4001), ender = s.process_groups.at(4002);
    ASSERT_NE(writer, ender);
    const auto credited = [&](const std::string& id, double Usage::*figure) {
      const auto& groups = s.history_store.usage_days.back().groups;
      const auto it = groups.find(id);
      return it == groups.end() ? 0.0 : it->second.*figure;
    };
    const double writer_before = credited(writer, &Usage::diskWrite);
    const double ender_before = credited(ender, &Usage::diskWrite);
    const double writer_net_before = credited(writer, &Usage::netIn);
    const auto minute_bytes = [&](const std::string& id) {
      double bytes = 0;
      if (const auto it = s.history_store.group_minutes.find(id);
          it != s.history_store.group_minutes.end())
        for (const GroupMinutePoint& m : it->second) bytes += m.disk_written;
      if (const auto it = s.history_store.group_open_minutes.find(id);
          it != s.history_store.group_open_minutes.end())
        bytes += it->second.disk_written;
      return bytes;
    };
    const double writer_minutes_before = minute_bytes(writer);

    clocks.pass(c.gap);
    process(4001, "writer", 1500, 2 * kMB + c.written_in_gap);
    if (c.ender_runs)
      process(4002, "ender", 1501, 36 * kMB + 18 * kMB * static_cast<std::uint64_t>(c.gap.count()));
    else
      std::filesystem::remove_all(proc / "4002");
    (void)take_sample(s, false, 2.0f, clock);
    EXPECT_NEAR(credited(writer, &Usage::diskWrite) - writer_before, c.writer_credit, 1) << c.name;
    EXPECT_NEAR(credited(ender, &Usage::diskWrite) - ender_before, c.ender_credit, 1) << c.name;
    EXPECT_NEAR(minute_bytes(writer) - writer_minutes_before, c.writer_credit, 1) << c.name;
    EXPECT_NEAR(credited(writer, &Usage::netIn) - writer_net_before, c.writer_net_credit, 1e-6)
        << c.name;
  }
}

// The first sample comes right after the ticks read at start-up (and one a window's opening
// wakes early, right after the sample before): too soon for the kernel, which counts in ticks of
// 10 ms, to have counted a busy core's time. It waits until it has, and reads the busy core as
// busy. The clock moves only while the sampler waits, the counters with it: one core busy, one
// idle.
TEST(TakeSample, TheFirstFrameReadsABusyCoreAsBusy) {
  const LaptopProcCopy copy("take-sample-span");
  SamplerState s = laptop_state();
  s.roots.proc = s.process_sampler.roots.proc = copy.path().string();
  std::int64_t ticks = 0;
  const auto write_stat = [&] {
    std::ofstream(copy.path() / "stat", std::ios::trunc)
        << "cpu0 " << 100 + ticks << " 0 100 800 0 0 0 0\ncpu1 100 0 100 " << 800 + ticks
        << " 0 0 0 0\nbtime 1797200000\n";
  };
  write_stat();
  prime_sampler(s);
  ASSERT_TRUE(s.cpu_read_at);
  const UptimeClock::time_point primed = *s.cpu_read_at;
  UptimeClock::time_point now = primed;
  SamplerClock clock;
  clock.now = [&] { return now; };
  clock.sleep = [&](UptimeClock::duration d) {
    now += d;
    ticks = (now - primed) / std::chrono::milliseconds(10);
    write_stat();
  };
  std::mutex lock;
  const Frame first = take_sample_in_time(lock, s, true, 2.0f, clock);
  EXPECT_FLOAT_EQ(first.system.cpu.total, 50.f);
}

}  // namespace
}  // namespace brevolin
