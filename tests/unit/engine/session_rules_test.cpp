/*
 * Golden tests for three insight rules: the abandoned-session rule on one Session, the orphans
 * rule on a list of ProcessInfo rows, and the duplicate-MCP rule on raw processes with their
 * groups. Small builders fix every field a test does not vary, so the expected titles, details and
 * advice can be written out in full. Most tests compare whole Insight values built with
 * expected(); a few check only the title and detail.
 */
#include "engine/insights/session_rules.h"

#include <gtest/gtest.h>

#include "engine/insights/mcp_rules.h"
#include "insight_test_support.h"

namespace brevolin {
namespace {

// Only tool, state, project, ports and pid vary between cases; the 512 MiB memory and the verdict
// are fixed and reappear in the expected text. Passing std::nullopt as pid models a session with
// no process behind it.
Session session(SessionTool tool, SessionState state, std::optional<std::string> project,
                std::vector<PortUse> ports, std::optional<std::uint32_t> pid = 42) {
  Session s;
  s.id = "claude-code:abc";
  s.tool = tool;
  s.name = "fix-bug";
  s.project = std::move(project);
  s.state = state;
  s.pid = pid;
  s.memoryBytes = 512 * kMiBBytes;
  s.ports = std::move(ports);
  s.verdict = "No activity for 2d 3h. Probably forgotten.";
  return s;
}

TEST(AbandonedSession, GoldenTable) {
  // Every expected insight carries the session's verdict as its detail, is grouped under the
  // session id, and offers a close-session action whose freed amount is the session's 512 MiB.
  auto found = [](Severity sev, const char* title, const char* advice) {
    Insight in = expected("session:claude-code:abc", InsightKind::abandoned_session, sev, title,
                          "No activity for 2d 3h. Probably forgotten.", advice);
    in.groupId = "claude-code:abc";
    in.action = InsightAction{"close-session", "Close session", "claude-code:abc", 512 * kMiBBytes};
    return in;
  };
  // The cases expect abandoned to give a warning and stale an info. The title uses the project, or
  // the name "fix-bug" when there is none, and the advice names ports only when the session holds
  // some. Idle, working, pid-less, MCP-server and dev-server sessions expect nothing.
  struct Case {
    const char* name;
    Session s;
    std::optional<Insight> want;
  } cases[] = {
      {"abandoned with a project and ports",
       session(SessionTool::claude_code, SessionState::abandoned, "shop", {{3000, 0}}),
       found(Severity::warning, "Claude Code in shop looks forgotten",
             "Closing it frees 512 MB and its ports.")},
      {"stale, named after the session",
       session(SessionTool::codex, SessionState::stale, std::nullopt, {}),
       found(Severity::info, "Codex in fix-bug looks forgotten", "Closing it frees 512 MB.")},
      {"idle", session(SessionTool::codex, SessionState::idle, "shop", {}), std::nullopt},
      {"working", session(SessionTool::codex, SessionState::working, "shop", {}), std::nullopt},
      {"no process", session(SessionTool::codex, SessionState::abandoned, "shop", {}, std::nullopt),
       std::nullopt},
      {"MCP servers are not sessions to close",
       session(SessionTool::mcp_server, SessionState::abandoned, "shop", {}), std::nullopt},
      {"dev servers neither", session(SessionTool::dev_server, SessionState::stale, "shop", {}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(abandoned_session_insight(c.s), c.want);
  }
}

// Memory is given in MiB so totals read as whole megabytes in the expected text.
ProcessInfo orphan_row(std::uint32_t pid, std::uint64_t mib, std::vector<PortUse> ports) {
  ProcessInfo p;
  p.pid = pid;
  p.memoryBytes = mib * kMiBBytes;
  p.ports = std::move(ports);
  return p;
}

// One row expects the singular wording. Three rows expect summed memory (100 + 200 + 300 = 600 MB)
// and their ports in order; 8080 is listed once even though it carries two connections. An empty
// list expects no insight.
TEST(Orphans, GoldenTable) {
  const std::string advice =
      "Cleaning up stops only these processes, after checking each one is still the process we "
      "found.";
  Insight one = expected("orphans", InsightKind::orphans, Severity::warning,
                         "1 process was left behind by closed sessions",
                         "Holding 100 MB. The session that started it is gone, so nothing will "
                         "ever stop it.",
                         advice);
  one.action = InsightAction{"clean-orphans", "Clean up", "orphans", 100 * kMiBBytes};
  EXPECT_EQ(orphans_insight({orphan_row(7, 100, {})}), one);

  Insight three = expected("orphans", InsightKind::orphans, Severity::warning,
                           "3 processes were left behind by closed sessions",
                           "Holding 600 MB and :3000 :5173 :8080. The session that started them "
                           "is gone, so nothing will ever stop them.",
                           advice);
  three.action = InsightAction{"clean-orphans", "Clean up", "orphans", 600 * kMiBBytes};
  EXPECT_EQ(orphans_insight({orphan_row(7, 100, {{3000, 0}}), orphan_row(8, 200, {}),
                             orphan_row(9, 300, {{5173, 0}, {8080, 2}})}),
            three);

  EXPECT_EQ(orphans_insight({}), std::nullopt);
}

// Every row is named "node", so the command is what tells servers apart; ppid lets a test place
// one process under another.
RawProcess mcp(std::int32_t pid, std::int32_t ppid, std::string command, std::uint64_t mib) {
  RawProcess p;
  p.pid = pid;
  p.ppid = ppid;
  p.name = "node";
  p.command = std::move(command);
  p.memory_bytes = mib * kMiBBytes;
  return p;
}

// pid_groups maps a pid to a group id. A group id not in groups, such as "gone", names no app.
struct McpWorld {
  std::vector<RawProcess> processes;
  std::unordered_map<std::int32_t, std::string> pid_groups;
  std::vector<Group> groups{make_group("g-claude", GroupKind::app, "Claude", 0),
                            make_group("g-cursor", GroupKind::app, "Cursor", 0),
                            make_group("g-zed", GroupKind::app, "Zed", 0)};
  std::vector<Insight> run() const { return duplicate_mcp_insights(processes, pid_groups, groups); }
};

const char* kGithub = "npx -y @modelcontextprotocol/server-github";
const char* kAdvice =
    "Each app starts its own copy. Turning it off in the apps you don't use it from saves the "
    "rest.";

// The apps are expected in alphabetical order (Claude before Cursor), not in pid order, and memory
// is summed: 50 + 70 = 120 MB.
TEST(DuplicateMcp, TwoAppsGiveOneInsight) {
  McpWorld w;
  w.processes = {mcp(100, 1, kGithub, 50), mcp(200, 1, kGithub, 70)};
  w.pid_groups = {{100, "g-cursor"}, {200, "g-claude"}};
  EXPECT_EQ(w.run(), std::vector<Insight>{expected(
                         "duplicate-mcp:server-github", InsightKind::duplicate_mcp, Severity::info,
                         "server-github is running 2 times",
                         "Started separately by Claude and Cursor, 120 MB in total.", kAdvice)});
}

// The title counts all four copies, but only the three copies with a known group are named as
// apps. The total is expected as "40.0 MB", with one decimal, while 120 MB above has none.
TEST(DuplicateMcp, ThreeAppsAndAnUnattributedCopy) {
  McpWorld w;
  w.processes = {mcp(100, 1, kGithub, 10), mcp(200, 1, kGithub, 10), mcp(300, 1, kGithub, 10),
                 mcp(400, 1, kGithub, 10)};
  w.pid_groups = {{100, "g-zed"}, {200, "g-claude"}, {300, "g-cursor"}, {400, "gone"}};
  const auto got = w.run();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "server-github is running 4 times");
  EXPECT_EQ(got[0].detail, "Started separately by Claude, Cursor and Zed, 40.0 MB in total.");
}

// Two copies under the same app give no insight.
TEST(DuplicateMcp, OneAppTwiceIsNotADuplicate) {
  McpWorld w;
  w.processes = {mcp(100, 1, kGithub, 10), mcp(200, 1, kGithub, 10)};
  w.pid_groups = {{100, "g-claude"}, {200, "g-claude"}};
  EXPECT_TRUE(w.run().empty());
}

// The child 101 runs under launcher 100 in the same group and counts as one copy with it, so the
// expected count is 2, not 3.
TEST(DuplicateMcp, ALauncherAndItsServerCountOnce) {
  McpWorld w;
  // A package runner (100) starts the server (101) under the same name; Cursor runs its own.
  w.processes = {mcp(100, 1, kGithub, 10), mcp(101, 100, "node /opt/mcp/server-github", 10),
                 mcp(200, 1, kGithub, 10)};
  w.pid_groups = {{100, "g-claude"}, {101, "g-claude"}, {200, "g-cursor"}};
  const auto got = w.run();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "server-github is running 2 times");
}

// The approximate, non-direct row is dropped, leaving a single github copy; each other command
// appears only once, so nothing is reported.
TEST(DuplicateMcp, ApproximateRowsAndOtherServersAreLeftOut) {
  McpWorld w;
  RawProcess approx = mcp(200, 1, kGithub, 10);
  approx.approximate = true;
  approx.direct = false;
  w.processes = {mcp(100, 1, kGithub, 10), approx, mcp(300, 1, "uvx mcp-server-fetch@1.2", 10),
                 mcp(400, 1, "node index.js", 10)};
  w.pid_groups = {{100, "g-claude"}, {200, "g-cursor"}, {300, "g-cursor"}, {400, "g-zed"}};
  EXPECT_TRUE(w.run().empty());
}

// Format-like characters in the command and in an app name are expected back verbatim, and "{} %s"
// sorts after Cursor.
TEST(DuplicateMcp, NamesFromOutsideAreNotTemplates) {
  McpWorld w;
  const std::string cmd = "npx -y @modelcontextprotocol/server-%n{}%s";
  w.processes = {mcp(100, 1, cmd, 10), mcp(200, 1, cmd, 10)};
  w.pid_groups = {{100, "g-claude"}, {200, "g-cursor"}};
  w.groups[0].name = "{} %s";
  const auto got = w.run();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "server-%n{}%s is running 2 times");
  EXPECT_EQ(got[0].detail, "Started separately by Cursor and {} %s, 20.0 MB in total.");
}

}  // namespace
}  // namespace brevolin
