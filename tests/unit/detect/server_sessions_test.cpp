#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include "detect/agent_sessions.h"
#include "detect/server_sessions.h"

#include "platform/fixture_roots.h"
#include "platform/tcp_sockets.h"
#include "session_fixtures.h"
#include "support/browser_tree.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::context;
using testing::row;

constexpr std::uint64_t kNowS = 1'740'830'400;
constexpr std::uint64_t kNow = kNowS * 1000;

RawProcess in(RawProcess r, std::string cwd) {
  r.cwd = std::move(cwd);
  return r;
}

SessionStep step(std::vector<RawProcess> rows, std::vector<SessionScan> scans = {}) {
  auto ctx = context("/", std::move(rows), kNow);
  scans.resize(5);
  return finish_session_step(std::move(scans), ctx, Config{},
                             ServerScanFacts{nullptr, nullptr, kNowS});
}

TEST(ServerSessions, DevAndMcpServers) {
  auto result =
      step({row(1, 0, "init", "init", 1),
            in(row(50, 40, "node", "node /proj/node_modules/.bin/vite --port 5173", 1000, 300),
               "/home/u/proj"),
            in(row(51, 40, "node", "npx -y @modelcontextprotocol/server-github", kNowS, 200), "/"),
            row(52, 40, "uvx", "uvx MCP-server-fetch", kNowS, 100),
            row(53, 40, "postgres", "postgres -D /var/lib/pg vite", kNowS),  // background service
            row(54, 40, "bash", "bash", kNowS)});
  ASSERT_EQ(result.sessions.size(), 3u);
  const Session& vite = result.sessions[0];
  EXPECT_EQ(vite.id, "dev-server:50:1000");
  EXPECT_EQ(vite.tool, SessionTool::dev_server);
  EXPECT_EQ(vite.name, "proj");
  EXPECT_EQ(vite.projectPath, "/home/u/proj");
  EXPECT_EQ(vite.startedAt, 1'000'000u);
  EXPECT_EQ(vite.processes.size(), 1u);
  EXPECT_EQ(vite.state, SessionState::idle);  // no activity log, little CPU
  // "modelcontextprotocol" alone has no "mcp": a dev server; "MCP" in capitals is an MCP server.
  EXPECT_EQ(result.sessions[1].tool, SessionTool::dev_server);
  EXPECT_EQ(result.sessions[1].name, "node");
  EXPECT_FALSE(result.sessions[1].projectPath);
  EXPECT_EQ(result.sessions[2].tool, SessionTool::mcp_server);
  EXPECT_EQ(result.claimed_pids, (std::vector<std::uint32_t>{50, 51, 52}));
  EXPECT_TRUE(result.orphans.empty());
}

TEST(ServerSessions, OrphansAfter300Seconds) {
  auto result = step({row(1, 0, "init", "init", 1), row(60, 1, "node", "node vite", kNowS - 300),
                      row(61, 1, "node", "node vite", kNowS - 301),
                      row(62, 1, "node", "node vite", kNowS + 50)});
  ASSERT_EQ(result.sessions.size(), 2u);
  EXPECT_EQ(*result.sessions[0].pid, 60u);
  EXPECT_EQ(*result.sessions[1].pid, 62u);  // a start time ahead of the clock is age 0
  ASSERT_EQ(result.orphans.size(), 1u);
  EXPECT_EQ(result.orphans[0].pid, 61u);
}

// Two wrapper shells left behind with the servers they started: each shell and everything below
// it is left behind together, so ending the leftovers leaves no server parentless to be the next
// one. A server the shell started is no session of its own; another account's child stays out.
TEST(ServerSessions, AWrapperShellIsLeftBehindWithItsServer) {
  const std::string shell = "sh -c python3 -m http.server 8765; true";
  std::vector<RawProcess> rows = {
      row(1, 0, "init", "init", 1),
      row(70, 1, "sh", shell, kNowS - 900, 10),
      row(71, 70, "python3", "python3 -m http.server 8765", kNowS - 899, 100),
      row(72, 71, "python3", "python3 worker", kNowS - 800, 50),
      row(80, 1, "sh", "sh -c npx vite; true", kNowS - 900, 10),
      row(81, 80, "node", "node /srv/node_modules/.bin/vite", kNowS - 899, 300),
      row(82, 80, "sudo", "sudo python3 -m http.server 80", kNowS - 899, 5),
      row(90, 40, "node", "node vite", kNowS - 10, 200),  // a live server in a terminal
  };
  rows[6].uid = 1001;
  auto result = step(std::move(rows));
  std::vector<std::uint32_t> orphans;
  for (const ProcessInfo& o : result.orphans) orphans.push_back(o.pid);
  EXPECT_EQ(orphans, (std::vector<std::uint32_t>{70, 71, 72, 80, 81}));
  ASSERT_EQ(result.sessions.size(), 1u);
  EXPECT_EQ(result.sessions[0].pid, 90u);
  EXPECT_EQ(result.claimed_pids, (std::vector<std::uint32_t>{90}));
}

// On a machine shared with another account: that account's servers, parentless or not, are
// neither sessions nor leftovers of this user; a server run in the home folder has no project.
TEST(ServerSessions, OnlyTheUsersOwnServersAndNoProjectInTheHomeFolder) {
  constexpr std::uint32_t kMe = 1000, kOther = 1001;
  auto owned = [](RawProcess r, std::uint32_t uid, std::string cwd) {
    r.uid = uid;
    r.cwd = std::move(cwd);
    return r;
  };
  const std::string server = "python3 -m http.server 8000";
  std::vector<RawProcess> rows = {
      owned(row(1, 0, "init", "init", 1), 0, "/"),
      owned(row(60, 1, "python3", server, kNowS - 900, 100), kMe, "/home/me/site"),
      owned(row(61, 1, "python3", server, kNowS - 900, 200), kOther, "/home/other"),
      owned(row(62, 1, "node", "node vite", kNowS - 10, 300), kOther, "/home/other/app"),
      owned(row(63, 40, "python3", server, kNowS - 10, 400), kMe, "/home/me/"),
      owned(row(64, 40, "node", "node vite", kNowS - 10, 500), kMe, "/home/me/shop"),
  };
  auto ctx = context("/home/me", std::move(rows), kNow, {}, kMe);
  auto result = finish_session_step(std::vector<SessionScan>(5), ctx, Config{},
                                    ServerScanFacts{nullptr, nullptr, kNowS});
  ASSERT_EQ(result.sessions.size(), 2u);
  EXPECT_EQ(result.sessions[0].id, "dev-server:64:" + std::to_string(kNowS - 10));
  EXPECT_EQ(result.sessions[0].projectPath, "/home/me/shop");
  EXPECT_EQ(result.sessions[1].id, "dev-server:63:" + std::to_string(kNowS - 10));
  EXPECT_EQ(result.sessions[1].projectPath, std::nullopt);
  EXPECT_EQ(result.sessions[1].project, std::nullopt);
  EXPECT_EQ(result.sessions[1].name, "python3");
  EXPECT_EQ(result.claimed_pids, (std::vector<std::uint32_t>{63, 64}));
  ASSERT_EQ(result.orphans.size(), 1u);
  EXPECT_EQ(result.orphans[0].pid, 60u);
}

// A /proc tree whose processes hold the sockets given by inode, and the namespace's TCP table:
// inode 500 is the program's listening port 8766, 501 an established connection to it, 502 a
// listening debugging port with nothing connected.
class SocketTree {
 public:
  explicit SocketTree(const std::map<std::int32_t, std::vector<int>>& sockets) : tree_("in-use") {
    const std::string head =
        "  sl  local_address rem_address   st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n";
    const std::string table =
        head +
        "   0: 0100007F:223E 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  0 500\n"
        "   1: 0100007F:C350 0100007F:223E 01 00000000:00000000 00:00000000 00000000  1000  0 501\n"
        "   2: 0100007F:2491 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  0 "
        "502\n";
    tree_.put("proc/netns", "");
    for (const auto& [pid, inodes] : sockets) {
      const std::string dir = "proc/" + std::to_string(pid);
      tree_.put(dir + "/net/tcp", table);
      tree_.put(dir + "/ns/placeholder", "");
      std::filesystem::create_symlink(tree_.root() / "proc/netns", tree_.root() / dir / "ns/net");
      std::filesystem::create_directories(tree_.root() / dir / "fd");
      int fd = 3;
      for (int inode : inodes)
        std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]",
                                        tree_.root() / dir / "fd" / std::to_string(fd++));
      // A pipe is no connection.
      std::filesystem::create_symlink("pipe:[77]", tree_.root() / dir / "fd" / "99");
    }
    roots_.proc = tree_.str() + "/proc";
  }
  InUseProbe probe(std::int32_t own_pid) {
    snapshot_ = std::make_unique<TcpSnapshot>(make_tcp_snapshot(roots_));
    return {[this](std::int32_t pid) { return holds_tcp_connection(*snapshot_, pid); }, own_pid};
  }

 private:
  testing::ScratchTree tree_;
  Roots roots_;
  std::unique_ptr<TcpSnapshot> snapshot_;
};

// A headless browser started from a shell that exited, long ago, beside a windowed browser of
// the same program. Only the headless browser's zygotes and GPU process carry its flag; its
// renderers and services carry none, and work in /proc/<pid>/fdinfo. Whether it is left behind
// depends on whether anything of it is in use; either way it is one entry with all its helpers,
// never one per process, and the other browser's helpers stay out of it.
TEST(ServerSessions, ABrowserInUseIsNeverLeftBehindAndItsHelpersGoWithIt) {
  using testing::BrowserTree;
  constexpr std::uint32_t kMe = 1000;
  constexpr std::int32_t kVite = 300;
  const auto rows_with = [&](std::int32_t browser_ppid) {
    std::vector<RawProcess> rows = testing::browser_rows(kMe, kMe, browser_ppid, kNowS);
    RawProcess init = row(1, 0, "systemd", "/sbin/init", 1);
    init.uid = kMe;
    rows.insert(rows.begin(), init);
    RawProcess vite =
        in(row(kVite, 1, "node", "node /srv/node_modules/.bin/vite", kNowS - 900, 30), "/srv");
    vite.uid = kMe;
    rows.push_back(vite);
    return rows;
  };
  const std::vector<std::int32_t> headless = BrowserTree::headless();
  const std::vector<std::uint32_t> tree(headless.begin(), headless.end());
  // A server is listed with its crash handlers, which detached themselves from it (a leftover is
  // the tree it started, and they end with it).
  std::vector<std::uint32_t> browser = tree;
  for (std::int32_t pid : BrowserTree::headless_handlers())
    browser.push_back(static_cast<std::uint32_t>(pid));
  struct Case {
    const char* what;
    std::int32_t browser_ppid;
    std::map<std::int32_t, std::vector<int>> sockets;
    std::int32_t own_pid;
    std::vector<std::uint32_t> orphans;                // sorted
    std::vector<std::vector<std::uint32_t>> sessions;  // each session's processes, sorted
  };
  const Case cases[] = {
      {"the network service holds a connection to the program's page",
       1,
       {{100, {502}}, {BrowserTree::kNetwork, {501}}, {kVite, {}}},
       4242,
       {kVite},
       {browser}},
      {"the browser is the program's own parent",
       1,
       {{100, {502}}, {kVite, {}}},
       BrowserTree::kRenderer,
       {kVite},
       {browser}},
      {"nothing of it is connected",
       1,
       {{100, {502}}, {104, {}}, {kVite, {}}},
       4242,
       [&] {
         auto all = tree;
         all.push_back(kVite);
         return all;
       }(),
       {}},
      {"its shell is still open", BrowserTree::kShell, {{100, {502}}}, 4242, {kVite}, {browser}},
      {"the vite server holds a connection", 1, {{kVite, {501}}}, 4242, tree, {{kVite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketTree tree(c.sockets);
    auto ctx = context("/home/me", rows_with(c.browser_ppid), kNow, {}, kMe);
    auto result =
        finish_session_step(std::vector<SessionScan>(5), ctx, Config{},
                            ServerScanFacts{nullptr, nullptr, kNowS, tree.probe(c.own_pid)});
    std::vector<std::uint32_t> orphans;
    for (const ProcessInfo& o : result.orphans) orphans.push_back(o.pid);
    std::sort(orphans.begin(), orphans.end());
    EXPECT_EQ(orphans, c.orphans);
    std::vector<std::vector<std::uint32_t>> sessions;
    for (const Session& s : result.sessions) {
      sessions.emplace_back();
      for (const ProcessInfo& p : s.processes) sessions.back().push_back(p.pid);
      std::sort(sessions.back().begin(), sessions.back().end());
      // A helper in /proc/<pid>/fdinfo gives the browser no project, nor is it one.
      EXPECT_NE(s.name, "fdinfo");
    }
    EXPECT_EQ(sessions, c.sessions);
    if (!result.sessions.empty() && result.sessions[0].pid == 100u) {
      // The browser and its helpers.
      EXPECT_EQ(result.sessions[0].memoryBytes, browser.size() * BrowserTree::kBytesEach);
      EXPECT_FALSE(result.sessions[0].projectPath);  // started in the home folder
    }
  }
}

TEST(ServerSessions, ClaimedProcessesAreNeitherSessionsNorOrphans) {
  SessionScan claude;
  Session agent;
  agent.id = "claude-code:x";
  agent.pid = 70;
  agent.lastActive = kNow;
  agent.processes.resize(2);
  claude.sessions.push_back(agent);
  claude.claimed_pids = {70, 71};
  claude.warnings = {"w1"};
  SessionScan ollama;
  ollama.warnings = {"w2"};
  auto result =
      step({row(70, 1, "claude", "claude", 1), row(71, 70, "node", "node mcp-server.js", 1),
            row(72, 1, "node", "node mcp-server.js", 1)},
           {claude, {}, {}, {}, ollama});
  ASSERT_EQ(result.sessions.size(), 1u);
  EXPECT_EQ(result.sessions[0].id, "claude-code:x");
  EXPECT_EQ(result.warnings, (std::vector<std::string>{"w1", "w2"}));
  ASSERT_EQ(result.orphans.size(), 1u);
  EXPECT_EQ(result.orphans[0].pid, 72u);
}

TEST(ServerSessions, Order) {
  auto make = [](std::string id, SessionState state, std::uint64_t memory) {
    Session s;
    s.id = std::move(id);
    s.state = state;
    s.memoryBytes = memory;
    return s;
  };
  std::vector<Session> list = {
      make("a", SessionState::working, 5), make("b", SessionState::ghost, 1),
      make("c", SessionState::idle, 1),    make("d", SessionState::working, 9),
      make("e", SessionState::idle, 1),    make("f", SessionState::abandoned, 0)};
  order_sessions(list);
  std::string ids;
  for (const auto& s : list) ids += s.id;
  EXPECT_EQ(ids, "bfceda");
}

TEST(AgentSessions, WholeStep) {
  testing::TempDir home;
  home.write(".claude/sessions/s.json", R"({"pid":80,"sessionId":"gone"})");
  auto ctx =
      context(home.path,
              {row(1, 0, "init", "init", 1), row(90, 1, "codex", "codex", kNowS - 10, 0, 50.0f),
               row(91, 1, "Cursor", "cursor-agent", kNowS - 10, 0)},
              kNow);
  AgentSessionSources sources;
  TranscriptCache cache;
  sources.transcripts = &cache;
  sources.model_runner.address = "127.0.0.1:1";  // nothing listens there
  auto result =
      detect_agent_sessions(ctx, Config{}, ServerScanFacts{nullptr, nullptr, kNowS}, sources);
  ASSERT_EQ(result.sessions.size(), 2u);
  EXPECT_EQ(result.sessions[0].state, SessionState::ghost);
  EXPECT_EQ(result.sessions[1].id, "codex:90:" + std::to_string(kNowS - 10));
  EXPECT_EQ(result.sessions[1].state, SessionState::working);
  EXPECT_EQ(result.sessions[1].verdict,
            "Running for 10s. No activity log for this tool, so idle time is unknown.");
  // The cursor session held no memory and is dropped, but its process stays claimed.
  EXPECT_EQ(result.claimed_pids, (std::vector<std::uint32_t>{90, 91}));
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{
                "codex: processes found but ~/.codex is missing, so cost is unavailable"});
  home.write(".codex/config.toml", "");
  result = detect_agent_sessions(ctx, Config{}, ServerScanFacts{nullptr, nullptr, kNowS}, sources);
  EXPECT_TRUE(result.warnings.empty());
}

// The user's sessions are the user's processes, by the one owner rule, for every agent kind: on a
// machine shared with another person, root and the OS's services, only the user's agents are
// sessions, read against the user's home, and a session holds only the user's processes.
TEST(AgentSessions, OnlyTheUsersProcessesAreTheirSessions) {
  constexpr std::uint32_t kMe = 1000, kOther = 1002;
  const auto as = [](RawProcess r, std::uint32_t uid, std::optional<std::uint32_t> real = {}) {
    r.uid = uid;
    r.real_uid = real;
    return r;
  };
  const std::uint64_t t = kNowS - 60;
  testing::TempDir home;
  // The registry names a pid another account's process holds now.
  home.write(".claude/sessions/theirs.json",
             R"({"pid":70,"sessionId":"theirs","startedAt":)" + std::to_string(t * 1000) + "}");
  std::vector<RawProcess> rows = {
      as(row(1, 0, "init", "init", 1), 0),
      // Another person's agents, one of each kind.
      as(row(70, 1, "claude", "claude", t, 100), kOther),
      as(row(71, 1, "sleep", "codex 600", t, 100), kOther),
      as(row(72, 1, "node", "node /opt/gemini-cli/index.js", t, 100), kOther),
      as(row(73, 1, "cursor-agent", "cursor-agent", t, 100), kOther),
      // Root's wrapper started their codex: neither is the user's.
      as(row(74, 1, "runuser", "runuser -u other -- codex", t, 100), 0),
      as(row(75, 74, "codex", "codex", t, 100), kOther),
      // Their real uid, the user's effective one: a stop of the user's would be refused.
      as(row(76, 1, "codex", "codex", t, 100), kMe, kOther),
      // The OS's model runner, run as its service account.
      as(row(77, 1, "ollama", "ollama serve", t, 100), 999),
      // The user's codex, with a child of theirs, one of root's and one of the other account's.
      as(row(80, 1, "codex", "codex", t, 100), kMe),
      as(row(81, 80, "rg", "rg TODO", t, 10), kMe),
      as(row(82, 80, "sudo", "sudo true", t, 10), 0),
      as(row(83, 80, "sh", "sh -c x", t, 10), kOther),
  };
  PlatformFacts facts = no_platform_facts();
  facts.first_human_uid = 1000;
  facts.last_human_uid = 60000;
  auto ctx = context(home.path, std::move(rows), kNow, {}, kMe);
  ctx.facts = &facts;
  AgentSessionSources sources;
  TranscriptCache cache;
  sources.transcripts = &cache;
  sources.model_runner.address = "127.0.0.1:1";  // nothing listens there
  const ServerScanFacts server{nullptr, &facts, kNowS};
  auto result = detect_agent_sessions(ctx, Config{}, server, sources);

  std::vector<std::string> ids;
  for (const Session& s : result.sessions) ids.push_back(s.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-code:theirs", "codex:80:" + std::to_string(t)}));
  for (const Session& s : result.sessions) {
    if (s.tool == SessionTool::claude_code) {
      EXPECT_EQ(s.pid, std::nullopt) << "another account's process is no session's";
      EXPECT_TRUE(s.processes.empty());
      continue;
    }
    std::vector<std::uint32_t> pids;
    for (const ProcessInfo& p : s.processes) pids.push_back(p.pid);
    EXPECT_EQ(pids, (std::vector<std::uint32_t>{80, 81}));
    EXPECT_EQ(s.memoryBytes, 110u);
  }
  EXPECT_EQ(result.claimed_pids, (std::vector<std::uint32_t>{80, 81}));
  // The user has a codex of their own and no ~/.codex: the warning is about their home.
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{
                "codex: processes found but ~/.codex is missing, so cost is unavailable"});

  // Without the user's own codex, another account's says nothing of the user's home.
  std::vector<RawProcess> theirs_only(ctx.processes.begin(), ctx.processes.begin() + 9);
  auto others = context(home.path, std::move(theirs_only), kNow, {}, kMe);
  others.facts = &facts;
  result = detect_agent_sessions(others, Config{}, server, sources);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.claimed_pids.empty());
  ASSERT_EQ(result.sessions.size(), 1u);
  EXPECT_EQ(result.sessions[0].id, "claude-code:theirs");
}

}  // namespace
}  // namespace brevolin

namespace brevolin {
namespace {

TEST(AgentSessions, FixtureHomeStatesAndVerdicts) {
  auto ctx = context(
      BREVOLIN_FIXTURES "/claude-home-basic",
      {row(1, 0, "init", "init", 1'740'000'000),
       row(4242, 1, "claude", "claude --resume", 1'740'830'100, 100, 2.5f),
       row(4243, 4242, "node", "node mcp-server.js", 1'740'830'101, 50, 1.0f),
       row(5151, 1, "claude", "claude", 1'740'830'400), row(6161, 1, "claude", "claude", 1'000)},
      kNow);
  AgentSessionSources sources;
  TranscriptCache cache;
  sources.transcripts = &cache;
  sources.model_runner.address = "127.0.0.1:1";
  auto result = detect_agent_sessions(ctx, Config{}, ServerScanFacts{}, sources);
  ASSERT_EQ(result.sessions.size(), 3u);
  EXPECT_EQ(result.sessions[0].id, "claude-code:22222222-bbbb");
  EXPECT_EQ(result.sessions[0].state, SessionState::ghost);
  EXPECT_EQ(result.sessions[0].verdict,
            "Recorded as running, but the process is gone. Leftover entry.");
  // Idle counts from the process start when it restarted after the last line.
  EXPECT_EQ(result.sessions[1].id, "claude-code:11111111-aaaa");
  EXPECT_EQ(result.sessions[1].state, SessionState::idle);
  EXPECT_EQ(result.sessions[1].verdict, "Idle 5m. Probably waiting on you.");
  EXPECT_NEAR(result.sessions[1].cost->usd, 0.020175, 1e-12);
  EXPECT_EQ(result.sessions[2].id, "claude-code:33333333-cccc");
  EXPECT_EQ(result.sessions[2].verdict,
            "Running for 0s. No activity log for this tool, so idle time is unknown.");
  // The MCP server below the session is the session's, not a server session or an orphan.
  EXPECT_EQ(result.claimed_pids, (std::vector<std::uint32_t>{4242, 4243, 6161}));
  EXPECT_TRUE(result.orphans.empty());
  EXPECT_EQ(result.warnings.size(), 1u);
}

}  // namespace
}  // namespace brevolin
