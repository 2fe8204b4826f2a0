// Joining the session readers' results, sessions for servers no agent owns, the state pass, the
// final order, and the orphans left behind by closed sessions.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/session_context.h"
#include "engine/in_use.h"
#include "engine/orphan.h"
#include "platform/platform_facts.h"
#include "store/config_rules.h"

namespace brevolin {

struct SessionStep {
  std::vector<Session> sessions;      // final order
  std::vector<std::string> warnings;  // the Frame's warnings
  std::vector<std::uint32_t> claimed_pids;
  std::vector<ProcessInfo> orphans;
};

// What the server scan and the orphan test need besides the context.
struct ServerScanFacts {
  const OrphanParents* parents =
      nullptr;  // pid 1 and the user's service managers; found in the table when null
  const PlatformFacts* facts = nullptr;
  std::uint64_t now_s = 0;  // the sample's wall clock, whole seconds; 0: the context's now
  InUseProbe in_use;        // asked only about what would otherwise be left behind
};

// The processes the user left behind: each parentless server-like process more than 300 s old
// that no agent claims (in table order), followed by the user's processes it started, at any
// depth. None of them is a server session of its own. A tree in use (a connection held, or the
// program itself in it) is not left behind: it is a server session like one with a parent.
std::vector<RawProcess> left_behind_processes(const SessionContext& ctx,
                                              const std::vector<std::uint32_t>& agent_claims,
                                              const OrphanParents& parents,
                                              const PlatformFacts& facts, std::uint64_t now_s,
                                              const InUseProbe& in_use = {});

// A session for a server-marked process ("mcp-server" when its command mentions mcp).
Session server_session(const RawProcess& row, const SessionContext& ctx);

// scans: Claude Code, codex, gemini, cursor, ollama (with its loaded models), in that order.
SessionStep finish_session_step(std::vector<SessionScan> scans, const SessionContext& ctx,
                                const Config& config, const ServerScanFacts& server_facts);

// ghost, abandoned, stale, idle, working; within a state the most memory first; ties keep order.
void order_sessions(std::vector<Session>& sessions);

}  // namespace brevolin
