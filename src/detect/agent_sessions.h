// Every agent session of one full sample: Claude Code, the other agents, the loaded models, and
// the servers no agent owns, with their states, order and the orphans.
#pragma once

#include "detect/claude_code/transcript_cache.h"
#include "detect/model_runner.h"
#include "detect/server_sessions.h"

namespace brevolin {

struct AgentSessionSources {
  TranscriptCache* transcripts = &TRANSCRIPT_CACHE;
  ModelRunnerEndpoint model_runner;
};

SessionStep detect_agent_sessions(const SessionContext& ctx, const Config& config,
                                  const ServerScanFacts& server_facts,
                                  const AgentSessionSources& sources = {});

}  // namespace brevolin
