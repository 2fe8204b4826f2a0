/*
 * Defines the allowed id lists and normalize_config, which brings each Config field into range.
 * The clamps run in order because two bounds rest on earlier results: idleSecs on fastSecs and
 * abandonedHours on staleHours. Unknown style and text-size strings fall back to fixed defaults,
 * id lists are filtered against the static tables, and snoozes that have ended are dropped. The
 * one-argument overload reads the wall clock; the other takes the time from its caller.
 */
#include "store/config_rules.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "util/local_time.h"

namespace brevolin {
namespace {

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

// Strict bounds: a value equal to a bound stays as it is.
float clamp_f32(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

// Function-local statics, built once on first call and returned by reference.
const std::vector<std::string_view>& readout_ids() {
  static const std::vector<std::string_view> ids{"cpu",  "memory",     "pressure", "network",
                                                 "disk", "gpu",        "battery",  "temperature",
                                                 "fan",  "reclaimable"};
  return ids;
}

const std::vector<std::string_view>& tile_ids() {
  static const std::vector<std::string_view> ids{
      "cpu", "memory", "disk", "network", "gpu", "power", "thermals", "accessories", "audio"};
  return ids;
}

const std::vector<std::string_view>& screen_ids() {
  static const std::vector<std::string_view> ids{"cpu",         "memory", "disk",     "network",
                                                 "gpu",         "energy", "thermals", "audio",
                                                 "accessories", "ai",     "projects", "history"};
  return ids;
}

Config default_config() { return Config{}; }

// Filters in one pass, moving each kept string into a new list. Example: gpu, cpu, gpu, x against
// readout_ids gives gpu, cpu.
void filter_id_list(std::vector<std::string>& list, const std::vector<std::string_view>& allowed) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> kept;
  kept.reserve(list.size());
  for (auto& id : list) {
    if (std::find(allowed.begin(), allowed.end(), id) == allowed.end()) continue;
    if (!seen.insert(id).second) continue;
    kept.push_back(std::move(id));
  }
  list = std::move(kept);
}

Config normalize_config(Config c) { return normalize_config(std::move(c), wall_clock_ms()); }

Config normalize_config(Config c, std::uint64_t now_ms) {
  if (c.fastSecs == 0)
    c.fastSecs = 1;
  else if (c.fastSecs > 10)
    c.fastSecs = 10;

  // Example: fastSecs 0 becomes 1, so idleSecs 0 becomes 1; fastSecs 15 becomes 10, so idleSecs 5
  // becomes 10.
  if (c.idleSecs < c.fastSecs)
    c.idleSecs = c.fastSecs;
  else if (c.idleSecs > 60)
    c.idleSecs = 60;

  c.cpuHogPercent = clamp_f32(c.cpuHogPercent, 20.0f, 800.0f);
  if (c.cpuHogMinutes < 2)
    c.cpuHogMinutes = 2;
  else if (c.cpuHogMinutes > 120)
    c.cpuHogMinutes = 120;
  c.memoryGrowthGb = clamp_f32(c.memoryGrowthGb, 0.25f, 32.0f);
  c.diskBurstGb = clamp_f32(c.diskBurstGb, 0.5f, 200.0f);
  c.networkBurstGb = clamp_f32(c.networkBurstGb, 0.25f, 200.0f);

  if (c.idleDevHours == 0)
    c.idleDevHours = 1;
  else if (c.idleDevHours > 336)
    c.idleDevHours = 336;
  if (c.staleHours == 0)
    c.staleHours = 1;
  else if (c.staleHours > 720)
    c.staleHours = 720;
  // abandonedHours is kept strictly above staleHours: stale 720 with abandoned 700 gives 721. The
  // 2160 ceiling stays above stale's own 720 limit.
  if (c.abandonedHours <= c.staleHours)
    c.abandonedHours = c.staleHours + 1;
  else if (c.abandonedHours > 2160)
    c.abandonedHours = 2160;

  // Any unknown string, the empty one included, is replaced by the default choice.
  if (!is_one_of(c.menuBarStyle, {"both", "value", "graph"})) c.menuBarStyle = "both";
  if (!is_one_of(c.textSize, {"85", "100", "115", "130", "150", "auto"})) c.textSize = "auto";

  filter_id_list(c.menuBar, readout_ids());
  filter_id_list(c.pulseTiles, tile_ids());
  filter_id_list(c.hiddenScreens, screen_ids());

  // A snooze whose end equals now_ms is removed as well.
  std::erase_if(c.snoozed, [now_ms](const auto& entry) { return entry.second <= now_ms; });
  return c;
}

}  // namespace brevolin
