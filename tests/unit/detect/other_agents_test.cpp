/*
 * Tests detect_tool_sessions on one tool table at a time, using process rows from the shared
 * fixtures. The Matching table expects one session or none for each row. SessionFields checks that
 * a tool process and its child merge into one session, and how sessions are ordered. It also
 * checks which pids are claimed and what project, branch, memory and CPU are read.
 */
#include <gtest/gtest.h>

#include "detect/other_agents.h"
#include "session_fixtures.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::context;
using testing::row;

constexpr std::uint64_t kNow = 1'740'830'400'000;

// Sets the executable path, and the working directory, which defaults to none, on a fixture row.
RawProcess with_path(RawProcess r, std::string path,
                     std::optional<std::string> cwd = std::nullopt) {
  r.path = std::move(path);
  r.cwd = std::move(cwd);
  return r;
}

// Dereferences each session's pid, so it expects every detected session to carry one.
std::vector<std::int32_t> session_pids(const SessionScan& scan) {
  std::vector<std::int32_t> pids;
  for (const auto& s : scan.sessions) pids.push_back(static_cast<std::int32_t>(*s.pid));
  return pids;
}

TEST(OtherAgents, Matching) {
  struct Case {
    const char* what;
    const ToolTable* table;
    RawProcess process;
    bool found;
  };
  // Matching goes by the command or the executable path. Codex named by a full path in the command
  // is not found, but an executable path ending in /codex is. Gemini matches in any case within
  // the command, and a Cursor renderer helper is not a session.
  const Case cases[] = {
      {"codex exec", &CODEX_TOOL, row(2, 1, "codex", "codex exec --full-auto fix", 5), true},
      {"codex by full path", &CODEX_TOOL, row(2, 1, "codex", "/opt/homebrew/bin/codex exec", 5),
       false},
      {"codex-mcp", &CODEX_TOOL, row(2, 1, "node", "node codex-mcp serve", 5), false},
      {"codex path, bare command", &CODEX_TOOL,
       with_path(row(2, 1, "x", "x", 5), "/usr/local/bin/codex"), true},
      {"gemini any case", &GEMINI_TOOL, row(2, 1, "node", "node /x/@Google/Gemini-CLI/dist", 5),
       true},
      {"Gemini path", &GEMINI_TOOL, with_path(row(2, 1, "Gemini", "Gemini", 5), "/opt/Gemini"),
       false},
      {"cursor renderer", &CURSOR_TOOL,
       with_path(row(2, 1, "Cursor Helper", "Cursor Helper --type=renderer", 5, 10),
                 "/Applications/Cursor.app/x"),
       false},
      {"cursor main", &CURSOR_TOOL,
       with_path(row(2, 1, "Cursor", "Cursor", 5, 10), "/Applications/Cursor.app/Cursor"), true},
      {"cursor-agent", &CURSOR_TOOL, row(2, 1, "node", "node cursor-agent", 5, 10), true},
      {"ollama serve without path", &OLLAMA_TOOL, row(2, 1, "ollama", "ollama serve", 5), true},
      {"ollama path", &OLLAMA_TOOL, with_path(row(2, 1, "ollama", "runner", 5), "/usr/bin/ollama"),
       true},
  };
  for (const auto& c : cases) {
    auto scan = detect_tool_sessions(context("/", {c.process}, kNow), *c.table);
    EXPECT_EQ(scan.sessions.size(), c.found ? 1u : 0u) << c.what;
    EXPECT_TRUE(scan.warnings.empty());
  }
}

TEST(OtherAgents, SessionFields) {
  testing::TempDir proj;
  proj.write(".git/HEAD", "ref: refs/heads/main\n");
  // Pid 31 is a child of 30, so its memory and CPU join that session rather than forming a new
  // one.
  auto ctx =
      context("/",
              {with_path(row(30, 1, "codex", "codex", 200, 100, 1.5f), "/bin/codex", proj.path),
               row(31, 30, "codex", "codex tool", 300, 20, 0.5f),  // a child: one session
               with_path(row(40, 1, "codex", "codex", 100), "/bin/codex", "/")},
              kNow);
  auto scan = detect_tool_sessions(ctx, CODEX_TOOL);
  // The start times are 100 for pid 40 and 200 for pid 30, so pid 40 comes first.
  EXPECT_EQ(session_pids(scan), (std::vector<std::int32_t>{40, 30}));  // oldest first
  // Claimed pids follow session order, with each session's child after its root.
  EXPECT_EQ(scan.claimed_pids, (std::vector<std::uint32_t>{40, 30, 31}));
  const Session& root = scan.sessions[0];
  EXPECT_EQ(root.id, "codex:40:100");
  EXPECT_EQ(root.name, "codex");
  EXPECT_FALSE(root.projectPath);
  EXPECT_FALSE(root.project);
  EXPECT_FALSE(root.gitBranch);
  // A start time of 100 seconds becomes 100'000 milliseconds.
  EXPECT_EQ(root.startedAt, 100'000u);
  const Session& s = scan.sessions[1];
  EXPECT_EQ(s.projectPath, proj.path);
  EXPECT_EQ(s.name, *s.project);
  EXPECT_EQ(s.gitBranch, "main");
  // The memory is 100 plus 20 from the child, and the CPU is 1.5 plus 0.5.
  EXPECT_EQ(s.memoryBytes, 120u);
  EXPECT_FLOAT_EQ(s.cpuPercent, 2.0f);
  EXPECT_EQ(s.processes.size(), 2u);
  EXPECT_FALSE(s.lastActive);
  EXPECT_FALSE(s.cost);
}

}  // namespace
}  // namespace brevolin
