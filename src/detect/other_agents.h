// Sessions of agents that keep no registry we read (Codex, Gemini, Cursor, Ollama): a matching
// process with the processes below it, named after its working folder.
#pragma once

#include <span>
#include <string_view>

#include "detect/session_context.h"

namespace brevolin {

struct ToolPattern {
  enum Kind : int {
    command_contains = 0,  // lower-cased command contains the lower-cased text
    path_ends_with = 1,    // executable path ends with the text, exact case
    path_contains = 2,     // executable path contains the text, exact case
  };
  Kind kind;
  std::string_view text;
};

struct ToolTable {
  SessionTool tool;
  std::span<const ToolPattern> patterns;
  std::span<const std::string_view> exclusions;
};

// In the order the sample runs them: codex, gemini, cursor, ollama.
extern const ToolTable CODEX_TOOL;
extern const ToolTable GEMINI_TOOL;
extern const ToolTable CURSOR_TOOL;
extern const ToolTable OLLAMA_TOOL;

// Index of the next row at or after `from` that matches a pattern and no exclusion, or the
// table's size.
std::size_t next_tool_process(const SessionContext& ctx, std::span<const ToolPattern> patterns,
                              std::span<const std::string_view> exclusions, std::size_t from);

SessionScan detect_tool_sessions(const SessionContext& ctx, SessionTool tool,
                                 std::span<const ToolPattern> patterns,
                                 std::span<const std::string_view> exclusions);
SessionScan detect_tool_sessions(const SessionContext& ctx, const ToolTable& table);

// A session named after a process: "{tool}:{pid}:{start}", its working folder as project (unless
// absent, empty, "/" or the home folder itself) and the folder's branch.
Session process_session(SessionTool tool, const RawProcess& row, std::string_view home);

}  // namespace brevolin
