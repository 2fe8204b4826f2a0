/*
 * Tests engine/classify. classify_process applies ordered rules that map a process row to a
 * ProcessKind, and mcp_server_name and dev_server_label derive display names from a command. The
 * file also covers the background-service and project-folder checks, the path and bundle helpers,
 * and tool_app_path. next_server_process walks a ServerProcessScan over a process table, returning
 * one row at a time that passes every filter. It relies on find_orphan_parents and is_orphaned for
 * the parent test.
 */
#include "engine/classify.h"

#include <gtest/gtest.h>

#include <vector>

namespace brevolin {
namespace {

// Only name, command and path are set; pid, parent, start time and uid keep RawProcess defaults.
RawProcess row(std::string name, std::string command, std::optional<std::string> path = {}) {
  RawProcess r;
  r.name = std::move(name);
  r.command = std::move(command);
  r.path = std::move(path);
  return r;
}

struct KindCase {
  const char* name;
  const char* command;
  ProcessKind kind;
};

// The first matching rule decides. "codex" with command "node vite" is an agent by name before the
// dev-server rule sees "vite", and "node a b c /x/mcp" is other because "/x/mcp" comes after the
// first three non-option words.
TEST(ClassifyProcess, FollowsTheRuleOrder) {
  const KindCase cases[] = {
      // Rule 1: exact names, compared lower-cased.
      {"claude", "", ProcessKind::agent},
      {"Claude", "", ProcessKind::agent},
      {"GEMINI", "", ProcessKind::agent},
      {"cursor-agent", "", ProcessKind::agent},
      {"codex", "node vite", ProcessKind::agent},
      {"aider", "", ProcessKind::agent},
      // Rule 2 before rule 3: only the first three words that are not options count.
      {"node", "node --inspect /x/mcp-server.js --port 3", ProcessKind::mcp_server},
      {"node", "node server.js --config /etc/mcp.json", ProcessKind::mcp_server},
      {"node", "node a b c /x/mcp", ProcessKind::other},
      {"npx", "npx -y @modelcontextprotocol/server-github", ProcessKind::mcp_server},
      {"node", "node MCP vite", ProcessKind::mcp_server},
      // Rule 3.
      {"node", "node /usr/local/bin/vite --port 5173", ProcessKind::dev_server},
      {"node", "npm run next dev", ProcessKind::dev_server},
      {"node", "node webpack serve", ProcessKind::dev_server},
      {"python3", "python3 -m http.server 8000", ProcessKind::dev_server},
      {"uvicorn", "UVICORN app:main", ProcessKind::dev_server},
      {"node", "node nodemon x", ProcessKind::dev_server},
      {"x", "x invite", ProcessKind::dev_server},  // a plain substring test
      // Rule 4 before rule 5.
      {"node", "node tsserver.js ollama", ProcessKind::language_server},
      {"x", "x rust-language-server", ProcessKind::language_server},
      {"x", "x pyright-langserver", ProcessKind::language_server},
      // Rule 5 before rule 6.
      {"ollama", "ollama serve", ProcessKind::model_runner},
      {"llama-server", "llama-server -m x", ProcessKind::model_runner},
      {"x", "/opt/lm-studio/x claude", ProcessKind::model_runner},
      // Rule 6.
      {"node", "node /home/u/.claude/local/cli.js", ProcessKind::agent},
      {"x", "x CODEX", ProcessKind::agent},
      {"x", "x gemini", ProcessKind::agent},
      {"x", "x aider", ProcessKind::agent},
      // Rule 7 compares the name as written.
      {"sh", "", ProcessKind::shell},
      {"bash", "-bash", ProcessKind::shell},
      {"zsh", "", ProcessKind::shell},
      {"fish", "", ProcessKind::shell},
      {"Bash", "", ProcessKind::other},
      {"dash", "", ProcessKind::other},
      // Rule 8 and the rest.
      {"chrome", "/opt/chrome --type=renderer", ProcessKind::helper},
      {"x", "/x/Foo HELPER", ProcessKind::helper},
      {"x", "", ProcessKind::other},
      {"", "", ProcessKind::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_process(row(c.name, c.command)), c.kind) << c.name << " | " << c.command;
}

TEST(ClassifyProcess, LowerCasesFullUnicode) {
  // KELVIN SIGN lower-cases to an ASCII "k"; a non-breaking space separates words.
  EXPECT_EQ(classify_process(row("x", "x \u212Aclaude")), ProcessKind::agent);
  // The non-breaking spaces split the words, so "/x/mcp" is among the first three. In the next
  // case "/x/mcp" is the fourth word and the row is other.
  EXPECT_EQ(classify_process(row("x", "node\u00A0a\u00A0/x/mcp")), ProcessKind::mcp_server);
  EXPECT_EQ(classify_process(row("x", "node a\xFF b /x/mcp")), ProcessKind::other);
}

// app_bundle_path returns the outermost ".app", not the inner "Bar Helper.app". A renderer whose
// command contains "Claude" is an agent, because rule 6 comes before rule 8.
TEST(ClassifyProcess, BundlesAndHelpers) {
  const std::string renderer =
      "/Applications/Foo.app/Contents/Frameworks/Bar Helper.app/Contents/MacOS/Bar Helper "
      "--type=renderer";
  EXPECT_EQ(classify_process(row("Bar Helper", renderer)), ProcessKind::helper);
  EXPECT_EQ(app_bundle_path(renderer), "/Applications/Foo.app");
  EXPECT_EQ(classify_process(row("Bar Helper", "/Applications/Claude.app/x --type=renderer")),
            ProcessKind::agent);
}

TEST(McpServerName, TakesTheServerWord) {
  // The name is the last path part of the marking word, with leading "@" characters and anything
  // from a later "@" removed, cut at its first dot. "mcp/" gives an empty name rather than none,
  // and an option word never gives a name.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"node /opt/mcp/filesystem-mcp.js", "filesystem-mcp"},
      {"npx -y @modelcontextprotocol/server-github", "server-github"},
      {"uvx mcp-server-fetch@1.2.0", "mcp-server-fetch"},
      {"node index.js", std::nullopt},
      {"", std::nullopt},
      {"--mcp-flag node x", std::nullopt},
      {"run @MCP", "MCP"},
      {"run x/@mcp@", "mcp"},
      {"run a/mcp.js.js", "mcp"},
      {"run mcp/", ""},
      {"run @@mcp@@", "mcp"},
  };
  for (const auto& [cmd, want] : cases) EXPECT_EQ(mcp_server_name(cmd), want) << cmd;
}

TEST(DevServerLabel, FirstMarkerWins) {
  // The earliest listed marker wins, so "next dev" beats "vite", and the label is lower-cased.
  // Without a marker, the file name of the first word is used after leading spaces are trimmed,
  // and a blank command gives "".
  const std::pair<const char*, const char*> cases[] = {
      {"npx next dev --turbo vite", "next dev"},
      {"node /x/VITE", "vite"},
      {"nuxt dev", "nuxt"},
      {"webpack serve", "webpack"},
      {"uvicorn main:app", "uvicorn"},
      {"python3 -m http.server 8000", "python http.server"},
      {"flask run", "flask"},
      {"bin/rails server", "rails"},
      {"nodemon app.js", "nodemon"},
      {"esbuild --serve", "esbuild"},
      {"node mcp.js", "MCP server"},
      {"/opt/bin/myserver --port 1", "myserver"},
      {"  Run.sh x", "Run.sh"},
      {"", ""},
      {" \t ", ""},
  };
  for (const auto& [cmd, want] : cases) EXPECT_EQ(dev_server_label(cmd), want) << cmd;
}

TEST(IsBackgroundService, NamesThenPaths) {
  // Names match as substrings, so "cmds" matches "mds". Path prefixes match case-sensitively, and
  // a row with no path can never match by path.
  const PlatformFacts mac = mac_platform_facts();
  EXPECT_TRUE(is_background_service(row("postgres", "postgres -D x"), mac, 0));
  EXPECT_TRUE(is_background_service(row("x", "/x/Docker Desktop"), mac, 0));
  EXPECT_TRUE(is_background_service(row("cmds", ""), mac, 0));  // "mds" inside a longer word
  EXPECT_TRUE(is_background_service(row("x", "", "/System/Library/x"), mac, 0));
  EXPECT_TRUE(is_background_service(row("x", "", "/usr/libexec/x"), mac, 0));
  EXPECT_TRUE(is_background_service(row("x", "", "/usr/sbin/x"), mac, 0));
  EXPECT_TRUE(is_background_service(row("x", "", "/Library/PrivilegedHelperTools/x"), mac, 0));
  EXPECT_FALSE(is_background_service(row("x", "", "/system/x"), mac, 0));  // case-sensitive
  EXPECT_FALSE(is_background_service(row("x", "", "/usr/bin/x"), mac, 0));
  EXPECT_FALSE(is_background_service(row("node", "node vite"), mac, 0));  // no path: never by path

  // Replacing the prefixes and clearing the path parts makes "/usr/lib/" match and "/System" no
  // longer match.
  PlatformFacts linux_facts = mac;
  linux_facts.system_prefixes = {"/usr/lib/"};
  linux_facts.system_path_parts = {};
  EXPECT_TRUE(is_background_service(row("x", "", "/usr/lib/x"), linux_facts, 0));
  EXPECT_FALSE(is_background_service(row("x", "", "/System/x"), linux_facts, 0));
}

TEST(ContainsIgnoreCase, LowerCasesBoth) {
  EXPECT_TRUE(contains_ignore_case("Node VITE", "vite"));
  EXPECT_TRUE(contains_ignore_case("node vite", "ViTe"));
  // An empty needle is found in any text. The last case lower-cases both sides beyond ASCII, so
  // "É" matches "é".
  EXPECT_TRUE(contains_ignore_case("anything", ""));
  EXPECT_FALSE(contains_ignore_case("", "x"));
  EXPECT_TRUE(contains_ignore_case("STRASSE \u00C9T\u00C9", "\u00e9t\u00e9"));
}

TEST(PathHelpers, FileNameAndBundle) {
  // Trailing slashes, repeated slashes and a final "." are ignored. "/", "", "." and any path
  // ending in ".." give no name.
  const std::pair<const char*, std::optional<std::string>> names[] = {
      {"/a/b", "b"},      {"/a/b/", "b"},          {"b", "b"},           {"/", std::nullopt},
      {"", std::nullopt}, {"/a/..", std::nullopt}, {"..", std::nullopt}, {"/a/b/.", "b"},
      {"a//b", "b"},      {".", std::nullopt},
  };
  for (const auto& [p, want] : names) EXPECT_EQ(path_file_name(p), want) << p;

  EXPECT_EQ(app_bundle_path("/Applications/Foo.app/Contents/MacOS/Foo"), "/Applications/Foo.app");
  EXPECT_EQ(app_bundle_path("/Applications/Foo.app"), "/Applications/Foo.app");
  EXPECT_EQ(app_bundle_path("/usr/bin/foo"), std::nullopt);
  // The bundle runs through the first component ending in ".app", even one named just ".app".
  EXPECT_EQ(app_bundle_path("/x/.app/y"), "/x/.app");
}

// A working folder is a project unless it is "/", the home folder itself, or the kernel's or the
// system's own (a sandboxed browser helper works in /proc/<pid>/fdinfo); a home folder that lies
// in one of them still holds projects.
TEST(ProjectFolder, NeverTheSystemsOwnFolders) {
  struct Case {
    std::optional<std::string> cwd;
    std::string home;
    bool project;
  };
  // The home folder matches with or without a trailing slash, and system folders match only as
  // whole path components, so "/procedures" is a project.
  const Case cases[] = {
      {"/home/me/shop", "/home/me", true},
      {"/home/me/", "/home/me", false},
      {"/", "/home/me", false},
      {std::nullopt, "/home/me", false},
      {"", "/home/me", false},
      {"/proc/4242/fdinfo", "/home/me", false},
      {"/proc", "/home/me", false},
      {"/sys/fs/cgroup", "/home/me", false},
      {"/dev", "/home/me", false},
      {"/run/user/1000", "/home/me", false},
      {"/usr/lib/chromium", "/home/me", false},
      {"/etc", "/home/me", false},
      {"/var/lib/docker", "/home/me", false},
      {"/procedures", "/home/me", true},  // a name that only begins like one
      {"/srv/site", "/home/me", true},
      {"/tmp/demo", "/home/me", true},
      {"/var/lib/svc/app", "/var/lib/svc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd.value_or("(none)"));
    EXPECT_EQ(project_folder(c.cwd, c.home).has_value(), c.project);
  }
}

TEST(ToolAppPath, OnlyToolsWithABundleThatExists) {
  for (SessionTool t :
       {SessionTool::codex, SessionTool::copilot, SessionTool::gemini, SessionTool::aider,
        SessionTool::mcp_server, SessionTool::dev_server, SessionTool::unknown})
    EXPECT_EQ(tool_app_path(t), std::nullopt);
  // No /Applications on this system: the lookup fails and gives none.
  EXPECT_EQ(tool_app_path(SessionTool::claude_code), std::nullopt);
}

RawProcess server(std::int32_t pid, std::int32_t ppid, std::uint64_t start, std::string command,
                  std::string name = "node") {
  RawProcess r = row(std::move(name), std::move(command));
  r.pid = pid;
  r.ppid = ppid;
  r.start_time = start;
  return r;
}

// Takes the scan by value and calls next_server_process until it gives nothing, collecting pids in
// table order.
std::vector<std::int32_t> scan_all(ServerProcessScan scan) {
  std::vector<std::int32_t> pids;
  while (auto r = next_server_process(scan)) pids.push_back(r->pid);
  return pids;
}

TEST(NextServerProcess, AppliesEveryTestInTableOrder) {
  const std::uint64_t now = 10'000;
  // A row is returned only when it is older than 300 s, which is strict, and is not a background
  // service. It must also have a parent in the orphan list and not be claimed. It must carry a
  // server marker and belong to the scan's user.
  const std::vector<RawProcess> rows = {
      server(10, 1, now - 301, "node /x/vite"),                // returned
      server(11, 1, now - 300, "node /x/vite"),                // exactly 300 s: too young
      server(12, 1, now - 5000, "postgres -D x", "postgres"),  // background service
      server(13, 999, now - 5000, "node /x/vite"),             // has a living parent
      server(14, 1, now - 5000, "node app.js"),                // no marker
      server(15, 1, now - 5000, "node /x/vite"),               // claimed
      server(16, 1, now + 50, "node /x/vite"),                 // starts in the future: age 0
      server(17, 500, now - 5000, "python3 -m HTTP.SERVER"),   // parent is a service manager
      server(18, 1, now - 5000, "chromium --headless"),
      server(19, 1, now - 5000, "python3 -m http.server"),  // another account's
  };
  std::vector<RawProcess> table = rows;
  table.back().uid = 1001;
  const std::vector<RawProcess> managers = {
      server(500, 1, 0, "/lib/systemd/systemd --user", "systemd")};
  const OrphanParents parents = find_orphan_parents(managers);
  const std::vector<std::int32_t> claimed = {15};
  const PlatformFacts facts = mac_platform_facts();
  // With no uid argument, row 19, owned by uid 1001, is left out. Passing 1001 makes it the only
  // row returned, which excludes every row left at the default uid.
  EXPECT_EQ(scan_all({table, claimed, &parents, &facts, now}),
            (std::vector<std::int32_t>{10, 17, 18}));
  EXPECT_EQ(scan_all({table, claimed, &parents, &facts, now, 1001}),
            (std::vector<std::int32_t>{19}));
  // At time 0 every start time lies in the future, so each age is 0 and nothing is old enough.
  EXPECT_EQ(scan_all({table, {}, &parents, &facts, 0}), (std::vector<std::int32_t>{}));
}

TEST(OrphanTest, InitAndServiceManagersOnly) {
  const std::vector<RawProcess> rows = {
      server(1, 0, 0, "/sbin/init", "systemd"),
      server(700, 1, 0, "/lib/systemd/systemd --user", "systemd"),
      server(701, 1, 0, "/lib/systemd/systemd-journald", "systemd-journald"),
      server(702, 1, 0, "/usr/bin/systemd-ish --user", "systemd-ish"),
  };
  // Pid 1 and the systemd process with a "--user" command are kept. journald and "systemd-ish" are
  // not service managers, and a parent pid of 0 is not orphaned.
  const OrphanParents p = find_orphan_parents(rows);
  EXPECT_EQ(p.pids, (std::vector<std::int32_t>{1, 700}));
  EXPECT_TRUE(is_orphaned(server(5, 1, 0, ""), p));
  EXPECT_TRUE(is_orphaned(server(5, 700, 0, ""), p));
  EXPECT_FALSE(is_orphaned(server(5, 701, 0, ""), p));
  EXPECT_FALSE(is_orphaned(server(5, 0, 0, ""), p));
}

}  // namespace
}  // namespace brevolin
