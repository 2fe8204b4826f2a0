/*
 * Maps each SessionTool value to the fixed display text shown for it. Every case returns a string
 * literal, so the returned view stays valid for the whole run of the program.
 */
#include "engine/tool_labels.h"

namespace brevolin {

std::string_view tool_label(SessionTool tool) {
  switch (tool) {
    case SessionTool::claude_code: return "Claude Code";
    case SessionTool::claude_desktop: return "Claude";
    case SessionTool::codex: return "Codex";
    case SessionTool::cursor: return "Cursor";
    case SessionTool::copilot: return "Copilot";
    case SessionTool::gemini: return "Gemini";
    case SessionTool::aider: return "Aider";
    case SessionTool::windsurf: return "Windsurf";
    case SessionTool::zed: return "Zed";
    case SessionTool::ollama: return "Ollama";
    case SessionTool::lm_studio: return "LM Studio";
    case SessionTool::mcp_server: return "MCP server";
    case SessionTool::dev_server: return "Dev server";
    case SessionTool::unknown: return "Unattributed";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  // That value then reads the same as the unknown tool.
  return "Unattributed";
}

}  // namespace brevolin
