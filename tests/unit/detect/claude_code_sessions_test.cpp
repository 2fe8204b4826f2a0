/*
 * Tests reading sessions from a Claude Code home folder. Registry JSON files under
 * .claude/sessions are parsed, matched by pid and start time against a fake process table, given
 * their child processes, cost and last activity from transcripts, and returned with a warning for
 * each file that cannot be read or parsed. It also covers parse_session_file's rules for fields of
 * the wrong type, and read_git_branch on the various forms of HEAD. The TranscriptCache is passed
 * into each scan by the caller.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "detect/claude_code/registry.h"
#include "detect/claude_code/sessions.h"
#include "detect/git_branch.h"
#include "session_fixtures.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::context;
using testing::row;
using testing::TempDir;

constexpr std::uint64_t kNow = 1'740'830'400'000;  // 2025-03-01T12:00:00Z
// The fixture folder sits in the source tree, with its path fixed at build time.
const std::string kBasicHome = BREVOLIN_FIXTURES "/claude-home-basic";

TEST(ClaudeCodeSessions, FixtureHome) {
  // Pid 4242 started 100 s after its registry startedAt and is accepted along with its descendants
  // 4243 and 4244. Pid 5151 is 400 s off and is rejected as a reused pid.
  auto ctx = context(kBasicHome,
                     {row(1, 0, "init", "init", 1'740'000'000),
                      row(4242, 1, "claude", "claude --resume", 1'740'830'100, 100, 2.5f),
                      row(4243, 4242, "node", "node mcp-server.js", 1'740'830'101, 50, 1.0f),
                      row(4244, 4243, "sh", "sh -c make", 1'740'830'102, 5, 0.5f),
                      row(5151, 1, "claude", "claude", 1'740'830'400),  // 400 s away: a reused pid
                      row(6161, 1, "claude", "claude", 1'000)},
                     kNow);
  TranscriptCache cache;
  SessionScan scan = read_claude_code_sessions(ctx, cache);

  // Only z-broken.json gives a warning; the other registry files parse.
  ASSERT_EQ(scan.warnings.size(), 1u);
  EXPECT_EQ(scan.warnings[0], "claude-code: " + kBasicHome +
                                  "/.claude/sessions/z-broken.json is not valid JSON; the registry "
                                  "format may have changed");
  ASSERT_EQ(scan.sessions.size(), 3u);

  const Session& a = scan.sessions[0];
  EXPECT_EQ(a.id, "claude-code:11111111-aaaa");
  EXPECT_EQ(a.tool, SessionTool::claude_code);
  EXPECT_EQ(a.name, "proj");
  EXPECT_EQ(a.project, "proj");
  EXPECT_EQ(a.projectPath, "/nonexistent/work/proj");
  EXPECT_FALSE(a.gitBranch);
  EXPECT_EQ(a.pid, 4242u);
  EXPECT_EQ(a.startTime, 1'740'830'100u);
  EXPECT_EQ(a.startedAt, 1'740'830'000'000u);
  EXPECT_EQ(a.entrypoint, "cli");
  // Memory and CPU are summed over the three processes: 100 + 50 + 5 = 155 bytes, and 2.5 + 1.0 +
  // 0.5 = 4.0%.
  EXPECT_EQ(a.memoryBytes, 155u);
  EXPECT_FLOAT_EQ(a.cpuPercent, 4.0f);
  ASSERT_EQ(a.processes.size(), 3u);
  EXPECT_EQ(a.processes[2].pid, 4244u);
  EXPECT_EQ(a.lastActive, 1'740'829'980'000u);
  ASSERT_TRUE(a.cost);
  // The first response is written as two lines; it counts once. The decoy in another project
  // folder listed earlier loses to this one.
  EXPECT_EQ(a.cost->inputTokens, 3000u);
  EXPECT_EQ(a.cost->outputTokens, 500u);
  EXPECT_EQ(a.cost->cacheReadTokens, 11000u);
  EXPECT_EQ(a.cost->cacheWriteTokens, 100u);
  EXPECT_EQ(a.cost->turns, 2u);
  EXPECT_EQ(a.cost->toolCalls, 1u);
  EXPECT_NEAR(a.cost->usd, 0.020175, 1e-12);
  // In this fixture the 24-hour total equals the whole total.
  EXPECT_NEAR(a.cost->usd24h, 0.020175, 1e-12);
  EXPECT_EQ(a.cost->models, std::vector<std::string>{"claude-sonnet-4-6"});

  const Session& b = scan.sessions[1];
  EXPECT_EQ(b.name, "");  // present, even empty
  // A session without a pid gets no processes.
  EXPECT_FALSE(b.pid);
  EXPECT_TRUE(b.processes.empty());
  EXPECT_FALSE(b.projectPath);  // a cwd of another type counts as absent
  EXPECT_FALSE(b.cost);

  const Session& c = scan.sessions[2];
  EXPECT_EQ(c.name, "session 33333333");
  EXPECT_EQ(c.pid, 6161u);  // no startedAt: any process with the pid
  ASSERT_TRUE(c.cost);
  EXPECT_EQ(c.cost->inputTokens, 5u);
  EXPECT_FALSE(c.lastActive);

  // Claimed pids cover every pid a session took, descendants included, sorted; the rejected 5151
  // is not among them.
  EXPECT_EQ(scan.claimed_pids, (std::vector<std::uint32_t>{4242, 4243, 4244, 6161}));
}

TEST(ClaudeCodeSessions, MissingFoldersGiveNothing) {
  TempDir home;
  TranscriptCache cache;
  auto scan = read_claude_code_sessions(context(home.path, {}, kNow), cache);
  EXPECT_TRUE(scan.sessions.empty());
  EXPECT_TRUE(scan.warnings.empty());
  // A pid of 0 is still accepted. With no name, the session is named "session " plus the first
  // eight characters of its id.
  home.write(".claude/sessions/a.json", R"({"pid":0,"sessionId":"abcdefghijk"})");
  scan = read_claude_code_sessions(context(home.path, {}, kNow), cache);
  ASSERT_EQ(scan.sessions.size(), 1u);  // pid 0 is accepted
  EXPECT_EQ(scan.sessions[0].name, "session abcdefgh");
  EXPECT_FALSE(scan.sessions[0].cost);
}

TEST(ClaudeCodeSessions, RegistryFilesThatCannotBeRead) {
  TempDir home;
  const std::string dir = home / ".claude/sessions";
  // The file is larger than kRegistryFileCap. The Latin-1 byte is not valid UTF-8. The FIFO fails
  // with an error instead of blocking. Warnings come in file-name order.
  home.write(".claude/sessions/big.json",
             "{\"pid\":1,\"sessionId\":\"" + std::string(kRegistryFileCap, 'x') + "\"}");
  home.write(".claude/sessions/latin1.json", "{\"pid\":1,\"sessionId\":\"caf\xe9\"}");
  ASSERT_EQ(::mkfifo((dir + "/pipe.json").c_str(), 0600), 0);
  TranscriptCache cache;
  auto scan = read_claude_code_sessions(context(home.path, {}, kNow), cache);
  EXPECT_EQ(
      scan.warnings,
      (std::vector<std::string>{
          "claude-code: could not read " + dir + "/big.json: File too large (os error 27)",
          "claude-code: could not read " + dir + "/latin1.json: stream did not contain valid UTF-8",
          "claude-code: could not read " + dir + "/pipe.json: Invalid argument (os error 22)",
      }));
  EXPECT_TRUE(scan.sessions.empty());
}

TEST(ClaudeCodeSessions, SessionFileShapes) {
  SessionFile f;
  // The largest 32-bit pid is kept. A negative startedAt and a non-string name become absent
  // without failing the parse.
  EXPECT_EQ(parse_session_file(R"({"pid":4294967295,"sessionId":"s","startedAt":-5,"name":3})", f),
            SessionFileParse::ok);
  EXPECT_EQ(f.pid, 4294967295u);
  EXPECT_FALSE(f.startedAt);
  EXPECT_FALSE(f.name);
  EXPECT_EQ(parse_session_file(R"({"pid":1,"sessionId":"s","startedAt":1e3})", f),
            SessionFileParse::ok);
  // A startedAt written as 1e3 is not taken as an integer, so it is absent.
  EXPECT_FALSE(f.startedAt);
  // Trailing text makes the file not_json. Arrays nested very deeply, and a bare null, give
  // wrong_shape.
  EXPECT_EQ(parse_session_file(R"({"pid":1,"sessionId":"s"} x)", f), SessionFileParse::not_json);
  EXPECT_EQ(parse_session_file(std::string(100000, '[') + std::string(100000, ']'), f),
            SessionFileParse::wrong_shape);
  EXPECT_EQ(parse_session_file("null", f), SessionFileParse::wrong_shape);
}

TEST(GitBranch, Heads) {
  TempDir repo;
  // With no HEAD file there is no branch. A symbolic ref gives the text after refs/heads/, and a
  // trailing slash in the repository path makes no difference.
  EXPECT_FALSE(read_git_branch(repo.path));
  repo.write(".git/HEAD", "ref: refs/heads/feature/x\n");
  EXPECT_EQ(read_git_branch(repo.path), "feature/x");
  EXPECT_EQ(read_git_branch(repo.path + "/"), "feature/x");
  repo.write(".git/HEAD", "3f786850e387550fdab836ed7e6dc881de23001b\n");
  // A detached hash gives no branch. Leading spaces are tolerated, and an empty branch name is
  // returned as "". A 70 KiB HEAD gives no branch.
  EXPECT_FALSE(read_git_branch(repo.path));
  repo.write(".git/HEAD", "  ref: refs/heads/\n");
  EXPECT_EQ(read_git_branch(repo.path), "");
  repo.write(".git/HEAD", "ref: refs/heads/" + std::string(70 * 1024, 'a'));
  EXPECT_FALSE(read_git_branch(repo.path));
  // A FIFO in place of HEAD must not block the sampler.
  std::filesystem::remove(repo / ".git/HEAD");
  ASSERT_EQ(::mkfifo((repo / ".git/HEAD").c_str(), 0600), 0);
  EXPECT_FALSE(read_git_branch(repo.path));
}

}  // namespace
}  // namespace brevolin
