/*
 * Parses the text of /proc/<pid> files (stat, status, io and cmdline) into PidStat, PidStatus,
 * PidIo and a display string. Each parser splits the text with the shared next_line and next_field
 * scanners, and uses parse_number, which accepts a field only when the whole of it is a number
 * within the target type's range. A parser returns none when a field it needs is missing or
 * malformed.
 */
#include "platform/linux/proc_pid.h"

#include <charconv>

#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {
namespace {

using linux_fs::next_field;
using linux_fs::next_line;

// The whole field as a number of type T, or false when it is none or out of T's range.
template <typename T>
bool parse_number(std::string_view s, T& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
}

std::string_view field_or_empty(std::string_view& s) {
  std::string_view f;
  return next_field(s, f) ? f : std::string_view{};
}

}  // namespace

std::optional<PidStat> parse_pid_stat(std::string_view text) {
  // comm may itself hold spaces and parentheses, so it is bounded by the first '(' and the last
  // ')'; for example "12 (a) b) S 1" gives comm "a) b".
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  PidStat st;
  st.comm = std::string(text.substr(open + 1, close - open - 1));
  std::string_view rest = text.substr(close + 1);
  // The twenty fields after comm are fields 3 to 22 of proc(5): f[1] is ppid (4), f[3] session
  // (6), f[6] flags (9), f[11] utime (14), f[12] stime (15), f[19] starttime (22).
  std::string_view f[20];
  for (auto& field : f)
    if (!next_field(rest, field)) return std::nullopt;
  // f[0] is field 3 of proc(5).
  if (f[0].size() != 1) return std::nullopt;
  st.state = f[0][0];
  if (!parse_number(f[1], st.ppid) || !parse_number(f[3], st.session) ||
      !parse_number(f[6], st.flags) || !parse_number(f[11], st.utime) ||
      !parse_number(f[12], st.stime) || !parse_number(f[19], st.starttime))
    return std::nullopt;
  // Fields 23 to 48 only for the argument address (field 48); a kernel without it leaves 0.
  std::string_view later;
  // Twenty-six reads, so that after the loop later holds field 48; a shorter line returns the stat
  // without args_at.
  for (int field = 23; field <= 48; ++field)
    if (!next_field(rest, later)) return st;
  if (!parse_number(later, st.args_at)) st.args_at = 0;
  return st;
}

std::optional<PidStatus> parse_pid_status(std::string_view text) {
  PidStatus s;
  bool have_uid = false;
  std::string_view line;
  while (next_line(text, line)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    std::uint64_t* target = nullptr;
    if (key == "Uid") {
      // The Uid line lists the real uid first and the effective uid second; both must parse, or
      // the whole status is rejected.
      have_uid = parse_number(field_or_empty(value), s.real_uid) &&
                 parse_number(field_or_empty(value), s.uid);
      if (!have_uid) return std::nullopt;
      continue;
    }
    if (key == "RssAnon")
      target = &s.rss_anon_kb;
    else if (key == "RssShmem")
      target = &s.rss_shmem_kb;
    else if (key == "VmSwap")
      target = &s.swap_kb;
    // A memory line that does not parse sets its figure to 0 instead of failing the parse.
    if (target && !parse_number(field_or_empty(value), *target)) *target = 0;
  }
  if (!have_uid) return std::nullopt;
  return s;
}

std::optional<PidIo> parse_pid_io(std::string_view text) {
  PidIo io;
  bool read = false, write = false;
  std::string_view line;
  while (next_line(text, line)) {
    // Both counters must appear and parse; when a key repeats, its last line decides.
    if (line.starts_with("read_bytes:")) {
      line.remove_prefix(11);
      read = parse_number(field_or_empty(line), io.read_bytes);
    } else if (line.starts_with("write_bytes:")) {
      line.remove_prefix(12);
      write = parse_number(field_or_empty(line), io.write_bytes);
    }
  }
  if (!read || !write) return std::nullopt;
  return io;
}

std::string parse_cmdline(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  std::string joined(bytes);
  for (char& c : joined)
    if (c == '\0') c = ' ';
  return to_valid_utf8(joined);
}

}  // namespace brevolin
