// Splitting the newly written part of a transcript into lines and parsing each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "detect/claude_code/transcript_line.h"

namespace brevolin {

// Lines longer than this count as lines that do not parse; it also bounds the memory one read
// can take, whatever the size of the transcript.
inline constexpr std::size_t kTranscriptLineCap = 16u << 20;

struct TranscriptReadLimits {
  std::size_t line_cap = kTranscriptLineCap;
  std::size_t chunk = 256u << 10;
};

// Reads fd from offset up to end (the size measured before reading, so lines appended meanwhile
// wait for the next read) and hands every line that is a JSON object to on_line. A line ends at
// "\n", with a "\r" before it dropped. Reading stops before a line that is not valid UTF-8 and at
// a read error; an unterminated last line is consumed only when it parses, since the agent may
// still be writing it. Returns the position after the last consumed line. buffer is scratch
// space kept between calls (given back when one long line made it large).
std::uint64_t read_transcript_lines(int fd, std::uint64_t offset, std::uint64_t end,
                                    TranscriptLineParser& parser, std::vector<char>& buffer,
                                    const std::function<void(const TranscriptLine&)>& on_line,
                                    const TranscriptReadLimits& limits = {});

}  // namespace brevolin
