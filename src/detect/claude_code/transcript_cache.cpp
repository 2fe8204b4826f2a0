/*
 * Keeps running totals per transcript in a shared cache keyed by normalised path, so each update
 * parses only the bytes after the stored offset. update_transcript compares the file size with
 * that offset to skip, continue or restart. Under the cache mutex it reads the new lines into the
 * state, then refreshes the day window and copies the totals out. Entries are added on the first
 * successful read of a path.
 */
#include "detect/claude_code/transcript_cache.h"

#include <algorithm>

#include "platform/regular_file.h"

namespace brevolin {

TranscriptCache TRANSCRIPT_CACHE;

std::string transcript_cache_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  const bool absolute = !path.empty() && path.front() == '/';
  if (absolute) key.push_back('/');
  std::size_t i = 0;
  bool first = true;
  // i may equal the size, so a path without a trailing slash still yields its last part.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    // A leading "." is kept only in a relative path; for example, "./a/./b/" gives "./a/b" and
    // "/a//b" gives "/a/b". ".." is not resolved.
    if (part == "." && !(first && !absolute)) continue;
    if (!key.empty() && key.back() != '/') key.push_back('/');
    key.append(part);
    first = false;
  }
  return key;
}

namespace {

TranscriptReading reading_of(const TranscriptState& s) {
  TranscriptReading r;
  r.cost.inputTokens = s.input_tokens;
  r.cost.outputTokens = s.output_tokens;
  r.cost.cacheReadTokens = s.cache_read_tokens;
  r.cost.cacheWriteTokens = s.cache_write_tokens;
  r.cost.usd = s.usd;
  r.cost.turns = s.turns;
  r.cost.toolCalls = s.tool_calls;
  r.cost.models = s.models;
  r.cost.incompletePricing = s.incomplete_pricing;
  r.cost.usd24h = s.usd24h;
  r.cost.toolCalls24h = s.tool_calls24h;
  r.last_active = s.last_activity;
  return r;
}

}  // namespace

TranscriptReading update_transcript(TranscriptCache& cache, const std::string& path,
                                    std::uint64_t now_ms) {
  // A file whose size cannot be read counts as size 0.
  const std::uint64_t size = file_size(path).value_or(0);

  std::lock_guard lock(cache.mutex);
  std::string key = transcript_cache_key(path);
  auto it = cache.states.find(key);
  const bool cached = it != cache.states.end();
  TranscriptState fresh;
  TranscriptState& state = cached ? it->second : fresh;

  // Offset 0 never counts as unchanged, so an empty or never-read transcript is opened again on
  // each update.
  const bool restart = size < state.offset;  // replaced or truncated
  const bool unchanged = !restart && cached && state.offset != 0 && size == state.offset;
  if (!unchanged) {
    int error = 0;
    UniqueFd file = open_regular_file(path, error);
    // If the open fails, a shrunk file reports zero totals and any other file reports its last
    // totals. The cached state is left as it was, and a new path is not stored.
    if (!file) return restart ? reading_of(TranscriptState{}) : reading_of(state);
    if (restart) state = TranscriptState{};

    ModelCounts models = ModelCounts::seeded(state.models);
    const std::uint64_t cutoff = day_window_start(now_ms);
    const std::uint64_t position = read_transcript_lines(
        file.get(), state.offset, size, cache.parser, cache.buffer,
        [&](const TranscriptLine& line) { apply_transcript_line(state, models, line, cutoff); },
        cache.limits);
    state.offset = std::min(size, position);
    state.models = models.ranked();
  }
  // This runs even when nothing was read, so the 24-hour figures move with now_ms.
  refresh_day_window(state, now_ms);
  TranscriptReading reading = reading_of(state);
  // Until here a new path's totals lived in the local fresh; they are moved into the map only
  // after the reading has been copied.
  if (!cached) cache.states.emplace(std::move(key), std::move(state));
  return reading;
}

TranscriptReading update_transcript(const std::string& path, std::uint64_t now_ms) {
  return update_transcript(TRANSCRIPT_CACHE, path, now_ms);
}

}  // namespace brevolin
