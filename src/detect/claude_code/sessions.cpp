/*
 * Builds one Session per registry entry. The name, project and git branch come from the recorded
 * working directory, the pid and start time come from a matching live process, and token cost and
 * last activity come from the transcript found by session id. Processes of a matched session are
 * added to the scan's claimed pids. An empty registry returns early, before the transcript folders
 * are listed.
 */
#include "detect/claude_code/sessions.h"

#include <cstdint>

#include "detect/claude_code/registry.h"
#include "detect/claude_code/transcript_index.h"
#include "detect/git_branch.h"
#include "engine/classify.h"
#include "util/text.h"

namespace brevolin {

namespace {

// A registry entry outlives its process, and pids are reused: a row is the session's process
// only when it started within 300 s of the recorded start, and is the user's (a pid taken by
// another account's process since is not their session).
const RawProcess* find_live_process(const SessionFile& file, const SessionContext& ctx) {
  for (const RawProcess& row : ctx.processes) {
    // Negative pids are skipped before the cast, so they cannot wrap onto a recorded pid.
    if (row.pid < 0 || static_cast<std::uint32_t>(row.pid) != file.pid) continue;
    // The first row with the pid decides: if it belongs to another user, the search stops instead
    // of looking further.
    if (!users_process(ctx, row)) return nullptr;
    if (!file.startedAt) return &row;
    // The recorded start is in milliseconds and start_time is compared as seconds. For example,
    // startedAt 1,000,500,000 ms and a start_time of 1,000,200 differ by 300, which is not under
    // 300, so that row is rejected.
    const std::int64_t recorded = static_cast<std::int64_t>(*file.startedAt / 1000);
    const std::int64_t started = static_cast<std::int64_t>(row.start_time);
    const std::int64_t diff = started > recorded ? started - recorded : recorded - started;
    if (diff < 300) return &row;
  }
  return nullptr;
}

std::string session_name(const SessionFile& file) {
  if (file.name) return *file.name;
  if (file.cwd) {
    if (auto last = path_file_name(*file.cwd)) return *last;
  }
  // This is the fallback when there is neither a name nor a usable last path component: the first
  // 8 bytes of the session id.
  return "session " + std::string(cut_bytes(file.sessionId, 8));
}

}  // namespace

SessionScan read_claude_code_sessions(const SessionContext& ctx, TranscriptCache& cache) {
  SessionScan scan;
  SessionRegistry registry = read_session_registry(ctx.home);
  scan.warnings = std::move(registry.warnings);
  if (registry.files.empty()) return scan;

  const auto transcripts = build_transcript_index(ctx.home);
  for (const SessionFile& file : registry.files) {
    Session s;
    s.id = "claude-code:" + file.sessionId;
    s.tool = SessionTool::claude_code;
    s.name = session_name(file);
    s.projectPath = file.cwd;
    if (file.cwd) {
      s.project = path_file_name(*file.cwd);
      s.gitBranch = read_git_branch(*file.cwd);
    }
    if (const RawProcess* live = find_live_process(file, ctx)) {
      s.pid = static_cast<std::uint32_t>(live->pid);
      s.startTime = live->start_time;
      fill_session_processes(s, session_rows(*live, ctx), ctx, scan.claimed_pids);
    }
    s.startedAt = file.startedAt;
    if (auto it = transcripts.find(file.sessionId); it != transcripts.end()) {
      TranscriptReading reading = update_transcript(cache, it->second, ctx.now_ms);
      s.cost = std::move(reading.cost);
      s.lastActive = reading.last_active;
    }
    s.entrypoint = file.entrypoint;
    scan.sessions.push_back(std::move(s));
  }
  return scan;
}

SessionScan read_claude_code_sessions(const SessionContext& ctx) {
  return read_claude_code_sessions(ctx, TRANSCRIPT_CACHE);
}

}  // namespace brevolin
