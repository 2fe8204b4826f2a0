// Incremental reading of Claude Code transcripts: each update reads only what was appended
// since the last one and keeps the running counters per transcript file.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "detect/claude_code/transcript_line.h"
#include "detect/claude_code/transcript_reader.h"
#include "detect/claude_code/transcript_state.h"
#include "model/frame.h"

namespace brevolin {

struct TranscriptCache {
  std::mutex mutex;  // taken under `inner`, held while a transcript is read
  std::unordered_map<std::string, TranscriptState> states;  // by transcript_cache_key
  TranscriptLineParser parser;
  std::vector<char> buffer;  // read scratch space, kept between transcripts
  TranscriptReadLimits limits;
};

// The process-wide cache; never written to disk, entries never removed.
extern TranscriptCache TRANSCRIPT_CACHE;

// Two spellings of one path ("a//b", "a/./b/") give one key.
std::string transcript_cache_key(std::string_view path);

struct TranscriptReading {
  SessionCost cost;
  std::optional<std::uint64_t> last_active;  // ms since the epoch
};

TranscriptReading update_transcript(TranscriptCache& cache, const std::string& path,
                                    std::uint64_t now_ms);
TranscriptReading update_transcript(const std::string& path, std::uint64_t now_ms);

}  // namespace brevolin
