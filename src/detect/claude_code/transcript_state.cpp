/*
 * Folds parsed transcript lines into a TranscriptState. apply_transcript_line updates last
 * activity, turns, token totals, cost and the event list, using CountedResponses to recognise
 * later lines of an already counted response and ModelCounts to tally models during one read.
 * refresh_day_window then prunes events to the last 24 h and rebuilds the 24 h figures from what
 * remains, so it has to run after lines are applied for those figures to include them. Integer
 * totals saturate instead of wrapping.
 */
#include "detect/claude_code/transcript_state.h"

#include <algorithm>
#include <limits>

namespace brevolin {

namespace {

// Clamps at the type's maximum; testing v against max − to avoids ever computing the overflowing
// sum.
void add_sat(std::uint64_t& to, std::uint64_t v) {
  to = v > std::numeric_limits<std::uint64_t>::max() - to
           ? std::numeric_limits<std::uint64_t>::max()
           : to + v;
}

void add_sat(std::uint32_t& to, std::uint32_t v) {
  to = v > std::numeric_limits<std::uint32_t>::max() - to
           ? std::numeric_limits<std::uint32_t>::max()
           : to + v;
}

// The part of a repeated usage not yet counted: counted 100 and seen 130 gives 30, and a smaller
// repeat gives 0 instead of wrapping.
std::uint64_t excess(std::uint64_t counted, std::uint64_t seen) {
  return seen > counted ? seen - counted : 0;
}

// The message id, a NUL, then "r" and the request id when one is present, so an absent request id
// and an empty one give different keys.
std::string response_key(const TranscriptLine& line) {
  std::string key = *line.message_id;
  key.push_back('\0');
  if (line.request_id) {
    key.push_back('r');
    key += *line.request_id;
  }
  return key;
}

}  // namespace

// Walks back from the last insert: slot (next − 1 − i) mod kWindow for i below used, newest first.
// Gives null when the key is not among the last kWindow inserted.
CountedResponses::Entry* CountedResponses::find(const std::string& key) {
  for (std::size_t i = 0; i < used; ++i) {
    Entry& e = entries[(next + kWindow - 1 - i) % kWindow];
    if (e.key == key) return &e;
  }
  return nullptr;
}

// Once all kWindow slots are used this overwrites the oldest one and resets its usage to zero; the
// returned reference is valid until that slot is reused.
CountedResponses::Entry& CountedResponses::insert(std::string key) {
  Entry& e = entries[next];
  e.key = std::move(key);
  e.usage = {};
  next = (next + 1) % kWindow;
  used = std::min(used + 1, kWindow);
  return e;
}

// Seeds counts n, n−1, …, 1 so ranked() gives back the stored order until new uses outweigh it;
// {"a","b","c"} starts at 3, 2, 1.
ModelCounts ModelCounts::seeded(const std::vector<std::string>& models) {
  ModelCounts m;
  const std::size_t n = models.size();
  for (std::size_t i = 0; i < n; ++i) m.counts.emplace_back(models[i], n - i);
  return m;
}

// A model seen for the first time joins at the end with count 1, tying with the last seeded entry
// and ranking after it.
void ModelCounts::add(const std::string& model) {
  for (auto& [id, count] : counts) {
    if (id == model) {
      add_sat(count, 1);
      return;
    }
  }
  counts.emplace_back(model, 1);
}

std::vector<std::string> ModelCounts::ranked() const {
  auto sorted = counts;
  // Stable, so models with equal counts keep their first-seen order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> ids;
  ids.reserve(sorted.size());
  for (auto& [id, count] : sorted) ids.push_back(std::move(id));
  return ids;
}

void apply_transcript_line(TranscriptState& s, ModelCounts& models, const TranscriptLine& line,
                           std::uint64_t cutoff_ms) {
  // last_activity only moves forward; an earlier timestamp read later leaves it unchanged.
  if (line.time && (!s.last_activity || *line.time > *s.last_activity)) s.last_activity = line.time;
  if (!line.assistant || !line.has_message) return;

  CountedResponses::Entry* counted = nullptr;
  std::string key;
  if (line.message_id) {
    key = response_key(line);
    counted = s.responses.find(key);
  }
  // A key already in the window marks another block of a counted response, which adds no turn and
  // no model use. A line without a message id is always counted as a new response.
  if (!counted) {
    add_sat(s.turns, 1);
    if (!line.model.empty()) models.add(line.model);
  }
  const auto price = lookup_model_price(line.model);
  // Checked on every line, repeats included: a named model with no price marks the totals
  // incomplete, except names starting with '<'.
  if (!line.model.empty() && line.model.front() != '<' && !price) s.incomplete_pricing = true;

  double cost = 0;
  if (line.usage) {
    TokenCounts add = *line.usage;
    // For a repeat only the growth over the stored usage is added, and the stored usage becomes
    // the field-wise maximum: stored output 10 and repeated 25 adds 15 and stores 25.
    if (counted) {
      TokenCounts& c = counted->usage;
      add = {excess(c.input, add.input), excess(c.output, add.output),
             excess(c.cache_read, add.cache_read), excess(c.cache_write, add.cache_write)};
      c = {std::max(c.input, line.usage->input), std::max(c.output, line.usage->output),
           std::max(c.cache_read, line.usage->cache_read),
           std::max(c.cache_write, line.usage->cache_write)};
    } else if (line.message_id) {
      s.responses.insert(std::move(key)).usage = add;
    }
    add_sat(s.input_tokens, add.input);
    add_sat(s.output_tokens, add.output);
    add_sat(s.cache_read_tokens, add.cache_read);
    add_sat(s.cache_write_tokens, add.cache_write);
    // An unpriced model still adds its tokens, but its cost stays 0.
    if (price) cost = usage_cost(*price, add);
    s.usd += cost;
  } else if (!counted && line.message_id) {
    s.responses.insert(std::move(key));
  }

  add_sat(s.tool_calls, line.tool_calls);
  // The lifetime tool-call total includes every line, but only lines at or after cutoff_ms become
  // events.
  if (line.time && *line.time >= cutoff_ms) s.events.push_back({*line.time, cost, line.tool_calls});
}

std::uint64_t day_window_start(std::uint64_t now_ms) {
  constexpr std::uint64_t kDay = 86'400'000;
  return now_ms > kDay ? now_ms - kDay : 0;
}

void refresh_day_window(TranscriptState& s, std::uint64_t now_ms) {
  const std::uint64_t cutoff = day_window_start(now_ms);
  // An event exactly at the cutoff is kept.
  std::erase_if(s.events, [cutoff](const TranscriptEvent& e) { return e.at < cutoff; });
  // The 24 h figures are rebuilt from the remaining events rather than adjusted.
  s.usd24h = 0;
  s.tool_calls24h = 0;
  for (const auto& e : s.events) {
    s.usd24h += e.usd;
    add_sat(s.tool_calls24h, e.tool_calls);
  }
}

}  // namespace brevolin
