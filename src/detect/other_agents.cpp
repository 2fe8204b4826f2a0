/*
 * Finds agent sessions by matching each process against a tool's patterns and exclusions.
 * detect_tool_sessions steps through the matches with next_tool_process, keeps the user's own
 * processes, orders them by start time and builds each session with process_session and
 * fill_session_processes. claimed_pids grows with each session, and a match already in it is not
 * made a session again. The four ToolTable constants bundle each tool's pattern and exclusion
 * arrays.
 */
#include "detect/other_agents.h"

#include <algorithm>

#include "detect/git_branch.h"
#include "engine/classify.h"
#include "util/text.h"

namespace brevolin {

namespace {

// The command test is broad; the exclusions narrow it, and they are checked against the whole
// lower-cased command, not just the path.
constexpr ToolPattern kCodexPatterns[] = {{ToolPattern::command_contains, "codex"},
                                          {ToolPattern::path_ends_with, "/codex"}};
// "/codex" rejects any codex started by its full path; only the bare name passes.
constexpr std::string_view kCodexExclusions[] = {"codex-mcp", "node_modules/.bin/codex", "/codex"};

constexpr ToolPattern kGeminiPatterns[] = {{ToolPattern::command_contains, "gemini-cli"},
                                           {ToolPattern::command_contains, "@google/gemini"},
                                           {ToolPattern::path_ends_with, "/gemini"}};

constexpr ToolPattern kCursorPatterns[] = {{ToolPattern::command_contains, "cursor-agent"},
                                           {ToolPattern::path_contains, "/Cursor.app/"}};
// Matched against the lower-cased command, these fragments drop Cursor.app processes started with
// these --type flags or carrying these names.
constexpr std::string_view kCursorExclusions[] = {
    "--type=renderer", "--type=utility", "--type=gpu-process", "--type=zygote",
    "crashpad",        "ShipIt",         "Squirrel",           "--type=crashpad-handler"};

constexpr ToolPattern kOllamaPatterns[] = {{ToolPattern::path_ends_with, "/ollama"},
                                           {ToolPattern::command_contains, "ollama serve"}};

// Command patterns compare the lower-cased text with the lower-cased command. Path patterns use
// the pattern's own text against the exact path, and a process with no path never matches them.
bool matches(const RawProcess& row, const std::string& lower_command, const ToolPattern& p,
             const std::string& lower_text) {
  switch (p.kind) {
    case ToolPattern::command_contains: return lower_command.find(lower_text) != std::string::npos;
    case ToolPattern::path_ends_with:
      return row.path && std::string_view(*row.path).ends_with(p.text);
    case ToolPattern::path_contains: return row.path && row.path->find(p.text) != std::string::npos;
  }
  return false;
}

}  // namespace

const ToolTable CODEX_TOOL{SessionTool::codex, kCodexPatterns, kCodexExclusions};
const ToolTable GEMINI_TOOL{SessionTool::gemini, kGeminiPatterns, {}};
const ToolTable CURSOR_TOOL{SessionTool::cursor, kCursorPatterns, kCursorExclusions};
const ToolTable OLLAMA_TOOL{SessionTool::ollama, kOllamaPatterns, {}};

std::size_t next_tool_process(const SessionContext& ctx, std::span<const ToolPattern> patterns,
                              std::span<const std::string_view> exclusions, std::size_t from) {
  // Lower-cased once per call; lower_patterns[k] stays aligned with patterns[k].
  std::vector<std::string> lower_patterns, lower_exclusions;
  for (const ToolPattern& p : patterns) lower_patterns.push_back(to_lower(p.text));
  for (std::string_view e : exclusions) lower_exclusions.push_back(to_lower(e));
  for (std::size_t i = from; i < ctx.processes.size(); ++i) {
    const RawProcess& row = ctx.processes[i];
    // Uses the context's precomputed lower-cased command when it has one for this row, and lowers
    // the command here otherwise.
    const std::string lowered =
        i < ctx.lower_commands.size() ? std::string() : to_lower(row.command);
    const std::string& lower = i < ctx.lower_commands.size() ? ctx.lower_commands[i] : lowered;
    bool hit = false;
    for (std::size_t k = 0; k < patterns.size() && !hit; ++k)
      hit = matches(row, lower, patterns[k], lower_patterns[k]);
    if (!hit) continue;
    // An exclusion vetoes a hit wherever it appears in the command, path part included.
    const bool excluded =
        std::any_of(lower_exclusions.begin(), lower_exclusions.end(),
                    [&](const std::string& e) { return lower.find(e) != std::string::npos; });
    if (!excluded) return i;
  }
  // Returning the size means no further match, which ends the caller's loop.
  return ctx.processes.size();
}

Session process_session(SessionTool tool, const RawProcess& row, std::string_view home) {
  Session s;
  s.id = std::string(to_text(tool)) + ":" + std::to_string(row.pid) + ":" +
         std::to_string(row.start_time);
  s.tool = tool;
  if (auto folder = project_folder(row.cwd, home)) {
    s.projectPath = folder;
    s.project = path_file_name(*folder);
    s.gitBranch = read_git_branch(*folder);
  }
  // Falls back to the process name when the working folder gives no project.
  s.name = s.project.value_or(row.name);
  s.pid = static_cast<std::uint32_t>(row.pid);
  s.startTime = row.start_time;
  // The start time in seconds becomes milliseconds, clamped to UINT64_MAX when multiplying by 1000
  // would overflow.
  s.startedAt = row.start_time > UINT64_MAX / 1000 ? UINT64_MAX : row.start_time * 1000;
  return s;
}

SessionScan detect_tool_sessions(const SessionContext& ctx, SessionTool tool,
                                 std::span<const ToolPattern> patterns,
                                 std::span<const std::string_view> exclusions) {
  std::vector<std::size_t> found;
  // Each call resumes at the row after the last match, so every row is tested at most once.
  for (std::size_t i = next_tool_process(ctx, patterns, exclusions, 0); i < ctx.processes.size();
       i = next_tool_process(ctx, patterns, exclusions, i + 1))
    if (users_process(ctx, ctx.processes[i])) found.push_back(i);
  // Oldest first, so an earlier process builds its session and claims its rows before a later one;
  // ties keep table order.
  std::stable_sort(found.begin(), found.end(), [&](std::size_t a, std::size_t b) {
    return ctx.processes[a].start_time < ctx.processes[b].start_time;
  });

  SessionScan scan;
  for (std::size_t i : found) {
    const RawProcess& row = ctx.processes[i];
    // Skips a match whose pid is already in claimed_pids, the list that fill_session_processes
    // receives for each earlier session.
    if (std::find(scan.claimed_pids.begin(), scan.claimed_pids.end(),
                  static_cast<std::uint32_t>(row.pid)) != scan.claimed_pids.end())
      continue;
    Session s = process_session(tool, row, ctx.home);
    fill_session_processes(s, session_rows(row, ctx), ctx, scan.claimed_pids);
    scan.sessions.push_back(std::move(s));
  }
  return scan;
}

// Forwards the table's tool, patterns and exclusions to the overload above.
SessionScan detect_tool_sessions(const SessionContext& ctx, const ToolTable& table) {
  return detect_tool_sessions(ctx, table.tool, table.patterns, table.exclusions);
}

}  // namespace brevolin
