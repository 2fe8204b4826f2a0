#include "util/local_time.h"

#include <ctime>

namespace brevolin {

std::uint64_t wall_clock_ms() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint64_t local_midnight_ms(std::uint64_t t_ms) {
  const std::uint64_t secs = t_ms / 1000;
  const auto s = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (localtime_r(&s, &tm) == nullptr) return secs / 86400 * 86400 * 1000;
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&tm);
  // A zone may skip midnight itself (the day starts at 01:00); mktime then normalises forward,
  // and a failure or a result past the sample falls back to the sample's own clock fields.
  if (midnight == static_cast<std::time_t>(-1) || midnight < 0 ||
      static_cast<std::uint64_t>(midnight) > secs) {
    std::tm now{};
    localtime_r(&s, &now);
    const std::uint64_t into_day =
        static_cast<std::uint64_t>(now.tm_hour) * 3600 + now.tm_min * 60 + now.tm_sec;
    return (secs >= into_day ? secs - into_day : 0) * 1000;
  }
  return static_cast<std::uint64_t>(midnight) * 1000;
}

}  // namespace brevolin
