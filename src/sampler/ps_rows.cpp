/*
 * Turns the text of one ps listing into per-pid rows of parent, owner, memory, start time and CPU
 * percent, and runs ps to get that text. PsState keeps each pid's CPU seconds and when they were
 * taken, so each run's percent is measured against the run before. Lines that cannot be parsed are
 * skipped one by one; they do not fail the whole listing.
 */
#include "sampler/ps_rows.h"

#include <charconv>
#include <vector>

#include "platform/run_tool.h"
#include "util/text.h"

namespace brevolin {
namespace {

// Text that is unparsable or only partly parsed gives 0, so one bad time field counts as zero
// instead of dropping its line.
double parse_double_or_zero(std::string_view s) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc{} && end == s.data() + s.size() ? v : 0;
}

template <typename T>
bool parse_unsigned(std::string_view s, T& v) {
  // One leading plus is allowed; a second sign, a minus or any trailing characters make the field
  // fail.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc{} && end == s.data() + s.size();
}

// Splits on runs of spaces and tabs, so columns aligned with padding give no empty fields.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

// Each colon multiplies what came before it by 60; e.g. "1-02:03:04.5" gives 1 day and
// (2·60+3)·60+4.5 = 7384.5, so 93784.5 seconds in all.
double parse_ps_time(std::string_view text) {
  double days = 0;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    days = parse_double_or_zero(text.substr(0, dash));
    text.remove_prefix(dash + 1);
  }
  double sum = 0;
  for (;;) {
    const auto colon = text.find(':');
    sum = sum * 60 + parse_double_or_zero(text.substr(0, colon));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return days * 86'400 + sum;
}

void apply_ps_output(PsState& state, std::string_view raw, UptimeClock::time_point now,
                     std::uint64_t now_s) {
  const std::string output = to_valid_utf8(raw);
  std::unordered_map<std::int32_t, PsRow> rows;
  std::string_view rest = output;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto f = fields(line);
    if (f.size() < 6) continue;
    std::uint32_t pid = 0, ppid = 0, uid = 0;
    std::uint64_t rss = 0;
    if (!parse_unsigned(f[0], pid) || !parse_unsigned(f[1], ppid) || !parse_unsigned(f[2], uid) ||
        !parse_unsigned(f[3], rss))
      continue;
    // Process ids beyond the signed range are not processes we could describe or signal.
    if (pid == 0 || pid > 0x7FFFFFFF || ppid > 0x7FFFFFFF) continue;
    const double cputime = parse_ps_time(f[4]);
    const double etime = parse_ps_time(f[5]);

    PsRow row;
    row.pid = static_cast<std::int32_t>(pid);
    row.ppid = static_cast<std::int32_t>(ppid);
    row.uid = uid;
    // ps reports rss in KiB; the product saturates at the type's maximum instead of wrapping.
    row.memory_bytes = rss > UINT64_MAX / 1024 ? UINT64_MAX : rss * 1024;
    // etime's whole seconds; a start before the epoch, or a NaN, counts as 0.
    const double whole = etime >= 0 && etime < 1.8e19 ? etime : 0;
    const auto elapsed = static_cast<std::uint64_t>(whole);
    // The start time is now minus the elapsed time, floored at 0 when the elapsed time is larger
    // than the clock reading.
    row.start_time = now_s > elapsed ? now_s - elapsed : 0;
    if (const auto prev = state.ps_cpu.find(row.pid); prev != state.ps_cpu.end()) {
      double dt = std::chrono::duration<double>(now - prev->second.first).count();
      if (dt < 0) dt = 0;
      // A percent needs more than 0.2 s since this pid's last reading; e.g. a cputime of 12.0
      // after 10.0 over 20 s gives 10%. The first sighting of a pid gives 0, and so does a falling
      // cputime.
      if (dt > 0.2) {
        const double used = cputime - prev->second.second;
        row.cpu_percent = static_cast<float>((used > 0 ? used : 0) / dt * 100);
      }
    }
    state.ps_cpu[row.pid] = {now, cputime};
    rows[row.pid] = row;  // a pid listed twice keeps its last line
  }
  // Forgets pids missing from this listing, so a pid reused later does not start from the old
  // process's CPU seconds.
  std::erase_if(state.ps_cpu, [&](const auto& e) { return !rows.contains(e.first); });
  state.ps_rows = std::move(rows);
}

std::optional<std::string> run_ps() {
  // Under the sampler's lock: a hung ps must not hold every command up for long.
  auto run = run_tool("/bin/ps", {"ps", "-axo", "pid=,ppid=,uid=,rss=,cputime=,etime="},
                      std::chrono::seconds(10));
  if (!run || run->timed_out) return std::nullopt;
  return std::move(run->output);
}

}  // namespace brevolin
