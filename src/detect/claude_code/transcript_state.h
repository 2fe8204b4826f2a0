// What is remembered of one transcript between samples, and how each line adds to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detect/claude_code/price_table.h"
#include "detect/claude_code/transcript_line.h"

namespace brevolin {

struct TranscriptEvent {
  std::uint64_t at = 0;  // ms since the epoch
  double usd = 0;
  std::uint32_t tool_calls = 0;
};

// The agent writes one API response as several lines (one per content block), each repeating
// the message id, the request id and the whole usage. The responses counted last are kept so a
// repeat adds only what its usage exceeds the counted one by; they are written together, so a
// short window suffices and memory stays flat.
struct CountedResponses {
  static constexpr std::size_t kWindow = 32;
  struct Entry {
    std::string key;
    TokenCounts usage;
  };
  std::array<Entry, kWindow> entries;
  std::size_t next = 0;
  std::size_t used = 0;

  Entry* find(const std::string& key);
  Entry& insert(std::string key);
};

struct TranscriptState {
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> last_activity;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_read_tokens = 0;
  std::uint64_t cache_write_tokens = 0;
  double usd = 0;
  double usd24h = 0;
  std::uint32_t turns = 0;
  std::uint32_t tool_calls = 0;
  std::uint32_t tool_calls24h = 0;
  bool incomplete_pricing = false;
  std::vector<std::string> models;  // most used first
  std::vector<TranscriptEvent> events;
  CountedResponses responses;
};

// Model use counts during one read, re-seeded from the list order (the i-th of n starts at n − i).
struct ModelCounts {
  std::vector<std::pair<std::string, std::uint64_t>> counts;

  static ModelCounts seeded(const std::vector<std::string>& models);
  void add(const std::string& model);
  std::vector<std::string> ranked() const;
};

// Adds one parsed line. Events before cutoff_ms would leave the 24 h window at once and are not
// kept.
void apply_transcript_line(TranscriptState& state, ModelCounts& models, const TranscriptLine& line,
                           std::uint64_t cutoff_ms);

// Drops events before now − 24 h and recomputes the 24 h figures.
void refresh_day_window(TranscriptState& state, std::uint64_t now_ms);

// Start of the 24 h window: now − 86,400,000 ms, 0 when now is smaller.
std::uint64_t day_window_start(std::uint64_t now_ms);

}  // namespace brevolin
