// Builders shared by the insight tests, and a readable print of an insight for failures.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/insights/insight_parts.h"
#include "engine/insights/series.h"
#include "model/frame.h"
#include "sampler/frame_json.h"

namespace brevolin {

// googletest looks up this PrintTo to show an Insight in a failure message. It writes the insight
// as JSON through write_insight.
inline void PrintTo(const Insight& in, std::ostream* os) {
  json::Writer w;
  write_insight(w, in);
  *os << w.str();
}

// Binary units: a GiB is 1024 MiB of 1024 × 1024 bytes each.
inline constexpr std::uint64_t kGiBBytes = 1'073'741'824ULL;
inline constexpr std::uint64_t kMiBBytes = 1'048'576ULL;

// Only the listed fields are set. can_quit defaults to true, so a test that must refuse quitting
// has to pass false.
inline Group make_group(std::string id, GroupKind kind, std::string name, std::uint64_t memory,
                        float cpu = 0.0f, bool can_quit = true) {
  Group g;
  g.id = std::move(id);
  g.kind = kind;
  g.name = std::move(name);
  g.memory = memory;
  g.cpu = cpu;
  g.canQuit = can_quit;
  return g;
}

// n minute points with the given CPU each.
inline GroupSeries cpu_series(std::size_t n, float cpu) {
  GroupSeries s;
  for (std::size_t i = 0; i < n; ++i) {
    GroupMinutePoint p;
    // Timestamps step by 60'000 per point, starting at 0.
    p.t = i * 60'000;
    p.cpu = cpu;
    s.push_back(p);
  }
  return s;
}

// Builds the wanted Insight with make_insight, so a test only adds groupId, iconPath, action or
// evidence on top.
inline Insight expected(std::string id, InsightKind kind, Severity severity, std::string title,
                        std::string detail, std::string advice) {
  return make_insight(std::move(id), kind, severity, std::move(title), std::move(detail),
                      std::move(advice));
}

}  // namespace brevolin
