// Claude Code sessions: the registry matched with live processes, project, branch and cost.
#pragma once

#include "detect/claude_code/transcript_cache.h"
#include "detect/session_context.h"

namespace brevolin {

SessionScan read_claude_code_sessions(const SessionContext& ctx, TranscriptCache& cache);
SessionScan read_claude_code_sessions(const SessionContext& ctx);

}  // namespace brevolin
