#include "detect/claude_code/transcript_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"

namespace brevolin {

std::uint64_t read_transcript_lines(int fd, std::uint64_t offset, std::uint64_t end,
                                    TranscriptLineParser& parser, std::vector<char>& buf,
                                    const std::function<void(const TranscriptLine&)>& on_line,
                                    const TranscriptReadLimits& limits) {
  std::uint64_t position = offset;  // after the last consumed line
  std::uint64_t file_pos = offset;  // next byte to read
  if (end <= offset) return position;

  const std::size_t chunk = std::max<std::size_t>(limits.chunk, 64);
  std::size_t capacity = std::max<std::size_t>(buf.size(), kLinePadding) - kLinePadding;
  if (capacity < chunk) {
    capacity = std::min<std::uint64_t>(chunk, end - offset);
    if (buf.size() < capacity + kLinePadding) buf.resize(capacity + kLinePadding);
  }
  std::size_t begin = 0;   // start of the unconsumed bytes
  std::size_t scan = 0;    // where the search for the next "\n" resumes
  std::size_t filled = 0;  // end of the bytes read
  bool skipping = false;   // inside a line longer than the cap
  std::uint64_t skipped = 0;
  TranscriptLine line;

  // A complete line in [begin, stop): true when reading may go on past it.
  auto take = [&](std::size_t stop, std::size_t taken) {
    std::size_t len = stop - begin;
    if (len > 0 && buf[begin + len - 1] == '\r') --len;
    if (len > limits.line_cap) {
      position += taken;
      return true;
    }
    switch (parser.parse(buf.data() + begin, len, line)) {
      case LineParse::bad_utf8: return false;
      case LineParse::object: on_line(line); [[fallthrough]];
      case LineParse::not_object: position += taken; return true;
    }
    return false;
  };

  bool stalled = false;  // at a line that is not UTF-8: nothing after it is read
  while (!stalled) {
    while (scan < filled) {
      const void* nl = std::memchr(buf.data() + scan, '\n', filled - scan);
      if (!nl) {
        scan = filled;
        break;
      }
      const std::size_t stop = static_cast<const char*>(nl) - buf.data();
      if (skipping) {
        skipping = false;
        position += skipped + (stop + 1 - begin);
        skipped = 0;
      } else if (!take(stop, stop + 1 - begin)) {
        stalled = true;
        break;
      }
      begin = scan = stop + 1;
    }
    if (stalled) break;

    if (file_pos >= end) {
      // The last line has no ending yet: keep it unless it is already a whole JSON object.
      if (!skipping && begin < filled) {
        const std::size_t len = filled - begin;
        if (len <= limits.line_cap &&
            parser.parse(buf.data() + begin, len, line) == LineParse::object) {
          on_line(line);
          position += len;
        }
      }
      break;
    }

    if (skipping || filled - begin > limits.line_cap) {
      skipped += filled - begin;
      skipping = true;
      begin = scan = filled = 0;
    } else if (begin > 0) {
      std::memmove(buf.data(), buf.data() + begin, filled - begin);
      filled -= begin;
      scan -= begin;
      begin = 0;
    }
    if (capacity - filled < chunk / 2 && capacity < limits.line_cap + chunk) {
      capacity = std::min<std::size_t>(capacity * 2, limits.line_cap + chunk);
      buf.resize(capacity + kLinePadding);
    }
    const std::size_t want = std::min<std::uint64_t>(capacity - filled, end - file_pos);
    const long long n = read_at(fd, buf.data() + filled, want, file_pos);
    if (n <= 0) break;  // a read error, or the file shrank under us: stop before the partial line
    filled += static_cast<std::size_t>(n);
    file_pos += static_cast<std::uint64_t>(n);
  }
  parser.trim();
  if (buf.size() > (4u << 20)) std::vector<char>().swap(buf);
  return position;
}

}  // namespace brevolin
