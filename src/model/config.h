// The user's settings record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brevolin {

// Field names are the keys of config.json, in file order.
struct Config {
  bool launchAtLogin = false;
  bool notifications = true;
  std::vector<std::string> menuBar{"cpu", "memory"};
  bool menuBarSeparate = false;
  std::string menuBarStyle = "both";
  std::uint64_t fastSecs = 2;
  std::uint64_t idleSecs = 5;
  std::string cpuScale = "mac";
  std::string networkUnit = "bytes";
  std::string temperatureUnit = "c";
  std::string theme = "system";
  std::string textSize = "auto";
  std::vector<std::string> hiddenScreens;
  std::vector<std::string> pulseTiles{"cpu", "memory", "disk",     "network",
                                      "gpu", "power",  "thermals", "accessories"};
  float cpuHogPercent = 80.0f;
  std::uint32_t cpuHogMinutes = 10;
  float memoryGrowthGb = 1.0f;
  float diskBurstGb = 5.0f;
  float networkBurstGb = 2.0f;
  std::uint64_t idleDevHours = 2;
  std::uint64_t staleHours = 4;
  std::uint64_t abandonedHours = 24;
  bool onboarded = false;
  std::string seenVersion;
  // Insight id → wall-clock end of the snooze in ms since the epoch. Ordered only so that
  // config.json comes out the same for the same record.
  std::map<std::string, std::uint64_t> snoozed;

  bool operator==(const Config&) const = default;
};

inline constexpr std::size_t kConfigFieldCount = 25;

}  // namespace brevolin
