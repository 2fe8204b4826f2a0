#include "sampler/take_sample.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <mutex>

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
