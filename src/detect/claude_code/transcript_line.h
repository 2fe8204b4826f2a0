// One line of a Claude Code transcript, reduced to the facts the cost counters use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "detect/claude_code/price_table.h"

namespace brevolin {

struct TranscriptLine {
  std::optional<std::uint64_t> time;      // a string "timestamp" that reads as a time
  bool assistant = false;                 // "type" is exactly the string "assistant"
  bool has_message = false;               // the key "message" is present, whatever its value
  std::string model;                      // message.model when a non-empty string
  std::optional<TokenCounts> usage;       // message.usage when an object
  std::uint32_t tool_calls = 0;           // objects of message.content whose "type" is "tool_use"
  std::optional<std::string> message_id;  // message.id when a string
  std::optional<std::string> request_id;  // top-level "requestId" when a string
};

enum class LineParse {
  object,      // a JSON object; the facts are filled
  not_object,  // not JSON, or JSON that is not an object
  bad_utf8,    // not valid UTF-8
};

// Bytes readable past a line's end that parse() may touch (never changes them).
inline constexpr std::size_t kLinePadding = 64;

// Keeps the parser's buffers between lines; one per reading thread.
class TranscriptLineParser {
 public:
  TranscriptLineParser();
  ~TranscriptLineParser();
  TranscriptLineParser(const TranscriptLineParser&) = delete;
  TranscriptLineParser& operator=(const TranscriptLineParser&) = delete;

  // data[0, len) is the line without its ending; data[len, len + kLinePadding) must be readable.
  LineParse parse(const char* data, std::size_t len, TranscriptLine& out);
  // Gives back buffers that one very long line made large.
  void trim();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevolin
