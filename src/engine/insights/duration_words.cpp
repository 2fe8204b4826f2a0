/*
 * Formats seconds into at most two units and drops a lower unit that is zero: 90,000 s gives "1
 * day 1 h", while 3,630 s gives "1 h" because the 30 leftover seconds are below a minute.
 */
#include "engine/insights/duration_words.h"

#include "util/fill.h"

namespace brevolin {

std::string format_duration_words(std::uint64_t s) {
  const std::string d = std::to_string(s / 86'400);
  const std::string h = std::to_string((s % 86'400) / 3'600);
  const std::string m = std::to_string((s % 3'600) / 60);
  const std::string_view plural = s >= 172'800 ? "s" : "";
  if (s >= 86'400 && s % 86'400 >= 3'600) return fill("{} day{} {} h", {d, plural, h});
  if (s >= 86'400) return fill("{} day{}", {d, plural});
  if (s >= 3'600 && s % 3'600 < 60) return fill("{} h", {h});
  if (s >= 3'600) return fill("{} h {} min", {h, m});
  if (s >= 60) return fill("{} min", {m});
  return fill("{} s", {std::to_string(s)});
}

}  // namespace brevolin
