/*
 * Turns the transcripts' ISO-8601 timestamps into UTC milliseconds. Fields at fixed positions are
 * cut out with parse_int_range, the date becomes a day count through days_from_civil, and the
 * parts are combined with no range check on any field.
 */
#include "detect/claude_code/transcript_timestamp.h"

namespace brevolin {

std::optional<std::int64_t> parse_int_range(std::string_view text, std::size_t from,
                                            std::size_t to) {
  // Checked first so front() is never called on an empty range.
  if (from >= to || to > text.size()) return std::nullopt;
  std::string_view s = text.substr(from, to - from);
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // At most 18 digits keeps v * 10 + digit within int64; a lone sign gives none.
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date; signed throughout so that years before
// the epoch and rolled-over fields stay exact.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Counting from March puts the leap day at the end of the year, so the day of the year follows
  // the fixed formula; March gives month index 0 and day offset 0.
  y -= m <= 2 ? 1 : 0;
  // Subtracting 399 first makes the division round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 makes 1970-01-01 come out as day 0: that date gives era 4 and day of era
  // 135080, and 4 × 146097 + 135080 is 719468.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::uint64_t> parse_transcript_timestamp(std::string_view t) {
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T') return std::nullopt;
  // A sign with three digits or four digits; parse_int_range accepts exactly these.
  auto year = parse_int_range(t, 0, 4);
  auto month = parse_int_range(t, 5, 7);
  auto day = parse_int_range(t, 8, 10);
  auto hour = parse_int_range(t, 11, 13);
  auto minute = parse_int_range(t, 14, 16);
  auto second = parse_int_range(t, 17, 19);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  std::int64_t millis = 0;
  // Only the first three fraction digits are read; a shorter fraction such as ".5Z" fails as
  // digits and counts as 0 ms.
  if (t.size() > 22 && t[19] == '.') millis = parse_int_range(t, 20, 23).value_or(0);
  const std::int64_t seconds =
      days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  const std::int64_t total = seconds * 1000 + millis;
  // Tested before the cast, so a time before 1970 gives none instead of a huge unsigned value.
  if (seconds < 0 || total < 0) return std::nullopt;
  return static_cast<std::uint64_t>(total);
}

}  // namespace brevolin
