/*
 * Builds one session scan per source in a fixed order: Claude Code transcripts, Codex, Gemini,
 * Cursor, then Ollama. Some scans are adjusted on the way, and all of them go to
 * finish_session_step together with the config and the server facts.
 */
#include "detect/agent_sessions.h"

#include <algorithm>

#include "detect/claude_code/sessions.h"
#include "detect/other_agents.h"
#include "platform/dir_listing.h"
#include "platform/regular_file.h"

namespace brevolin {

SessionStep detect_agent_sessions(const SessionContext& ctx, const Config& config,
                                  const ServerScanFacts& server_facts,
                                  const AgentSessionSources& sources) {
  std::vector<SessionScan> scans;
  scans.push_back(read_claude_code_sessions(ctx, *sources.transcripts));

  SessionScan codex = detect_tool_sessions(ctx, CODEX_TOOL);
  // The warning is added only when Codex sessions were found; the sessions themselves are kept.
  if (!codex.sessions.empty() && !path_exists(join_path(ctx.home, ".codex")))
    codex.warnings.emplace_back(
        "codex: processes found but ~/.codex is missing, so cost is unavailable");
  scans.push_back(std::move(codex));

  scans.push_back(detect_tool_sessions(ctx, GEMINI_TOOL));

  // Cursor's helpers that hold no memory are noise; their pids stay claimed.
  SessionScan cursor = detect_tool_sessions(ctx, CURSOR_TOOL);
  // Only sessions that report exactly zero memory bytes are removed.
  std::erase_if(cursor.sessions, [](const Session& s) { return s.memoryBytes == 0; });
  scans.push_back(std::move(cursor));

  SessionScan ollama = detect_tool_sessions(ctx, OLLAMA_TOOL);
  // The model-runner probe works on the Ollama scan with the current time and the given endpoint,
  // before the scan is queued.
  probe_model_runner(ollama, ctx.now_ms, sources.model_runner);
  scans.push_back(std::move(ollama));

  return finish_session_step(std::move(scans), ctx, config, server_facts);
}

}  // namespace brevolin
