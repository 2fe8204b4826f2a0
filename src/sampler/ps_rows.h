// The approximate rows of processes whose details the kernel refuses us, from /bin/ps.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace brevolin {

struct PsRow {
  std::int32_t pid = 0;
  std::uint64_t memory_bytes = 0;
  std::uint64_t start_time = 0;
  std::int32_t ppid = 0;
  std::uint32_t uid = 0;
  float cpu_percent = 0;
};

using UptimeClock = std::chrono::steady_clock;

struct PsState {
  std::unordered_map<std::int32_t, PsRow> ps_rows;
  // CPU seconds of each pid at the previous run, for the next run's percent.
  std::unordered_map<std::int32_t, std::pair<UptimeClock::time_point, double>> ps_cpu;
};

// "[days-]hours:minutes:seconds" with any number of colon fields and fractions, in seconds.
double parse_ps_time(std::string_view text);

// Replaces the rows with those of one ps output ("pid ppid uid rss cputime etime" per line).
// now_s is the wall clock in whole seconds since the epoch.
void apply_ps_output(PsState& state, std::string_view output, UptimeClock::time_point now,
                     std::uint64_t now_s);

// Runs /bin/ps for the six columns; none when it cannot be started or does not finish in time.
std::optional<std::string> run_ps();

}  // namespace brevolin
