#include "engine/grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/browser_tree.h"
#include "support/grouping_world.h"

namespace brevolin {
namespace {

using namespace brevolin::testing;

TEST(Grouping, EachProcessGoesToTheFirstRuleThatClaimsIt) {
  World w;
  const RawProcess agent = proc(100, "/usr/local/bin/claude", 300, kMe, "claude --resume");
  const RawProcess agent_child = proc(101, "/usr/local/bin/node", 100);
  RawProcess vite = proc(200, "/usr/local/bin/node", 200, kMe, "node /x/node_modules/.bin/vite");
  vite.cwd = "/Users/me/web";
  RawProcess left = proc(300, "/usr/local/bin/node", 50, kMe, "node /x/next dev");
  left.cwd = "/Users/me/blog";
  const RawProcess app = proc(400, "/Applications/Foo.app/Contents/MacOS/Foo", 1000);
  RawProcess helper = proc(401, "/usr/local/libexec/foo-helper", 10);
  helper.responsible_pid = 400;
  const RawProcess tool = proc(500, "/usr/local/bin/tool", 70);
  const RawProcess daemon = proc(600, "/usr/sbin/daemon", 5, 0);
  const RawProcess python = proc(601, "/usr/bin/python3", 5);
  w.processes = {agent, agent_child, vite, left, app, helper, tool, daemon, python};
  Session dev = session("dev-server:200:1", SessionTool::dev_server, {row(vite)});
  dev.ports = {{5173, 0}, {5174, 1}};
  w.sessions = {session("claude-code:s1", SessionTool::claude_code, {row(agent), row(agent_child)}),
                dev};
  // The orphan row also names a session process: the session keeps it.
  w.orphans = {row(agent_child), row(left, {{3000, 0}})};

  const Grouping got = w.run();
  auto groups = by_id(got);
  ASSERT_EQ(groups.size(), 6u);

  const Group& ai = groups.at("claude-code:s1");
  EXPECT_EQ(ai.kind, GroupKind::ai);
  EXPECT_EQ(ai.name, "fix-bug");
  EXPECT_EQ(ai.subtitle, "Claude Code \u00b7 shop \u00b7 main");
  EXPECT_EQ(ai.tool, "claude-code");
  EXPECT_EQ(ai.projectPath, "/Users/me/shop");
  EXPECT_EQ(ai.memory, 400u);
  EXPECT_EQ(ai.processCount, 2u);

  const Group& server = groups.at("dev-server:200:1");
  EXPECT_EQ(server.kind, GroupKind::dev);
  EXPECT_EQ(server.name, "shop");
  EXPECT_EQ(server.subtitle, "vite \u00b7 :5173 :5174");
  EXPECT_EQ(server.tool, "dev-server");
  EXPECT_EQ(server.iconPath, std::nullopt);
  EXPECT_EQ(server.ports, dev.ports);

  const Group& orphan = groups.at("orphan:300:1700000300");
  EXPECT_EQ(orphan.kind, GroupKind::dev);
  EXPECT_EQ(orphan.name, "blog");
  EXPECT_EQ(orphan.subtitle, "next dev \u00b7 left behind");
  EXPECT_EQ(orphan.tool, "orphan");
  EXPECT_EQ(orphan.projectPath, "/Users/me/blog");
  EXPECT_EQ(orphan.ports, (std::vector<PortUse>{{3000, 0}}));

  const Group& foo = groups.at("/Applications/Foo.app");
  EXPECT_EQ(foo.kind, GroupKind::app);
  EXPECT_EQ(foo.name, "Foo");
  EXPECT_EQ(foo.iconPath, "/Applications/Foo.app");
  EXPECT_EQ(foo.processCount, 2u);  // the helper follows its responsible process
  EXPECT_EQ(foo.subtitle, "2 processes");

  const Group& cli = groups.at("exec:/usr/local/bin/tool");
  EXPECT_EQ(cli.kind, GroupKind::cli);
  EXPECT_EQ(cli.name, "tool");
  EXPECT_EQ(cli.iconPath, "/usr/local/bin/tool");
  EXPECT_EQ(cli.subtitle, std::nullopt);

  const Group& os = groups.at("system");
  EXPECT_EQ(os.kind, GroupKind::system);
  EXPECT_EQ(os.name, "macOS");
  EXPECT_EQ(os.subtitle, "2 system processes");
  EXPECT_EQ(os.iconPath, "/System/Library/CoreServices/Finder.app");
  EXPECT_FALSE(os.canQuit);

  EXPECT_EQ(got.pid_groups.at(101), "claude-code:s1");
  EXPECT_EQ(got.pid_groups.at(401), "/Applications/Foo.app");
  EXPECT_EQ(got.pid_groups.size(), w.processes.size());
  EXPECT_EQ(got.own_group_id, std::nullopt);
  for (std::size_t i = 1; i < got.groups.size(); ++i) {
    EXPECT_GE(got.groups[i - 1].memory, got.groups[i].memory);
  }
}

TEST(Grouping, CursorAndMcpSessionsMakeNoGroupOfTheirOwn) {
  World w;
  const RawProcess cursor = proc(10, "/Applications/Cursor.app/Contents/MacOS/Cursor", 100);
  const RawProcess server = proc(11, "/usr/local/bin/node", 10, kMe, "node /x/mcp-server.js");
  w.processes = {cursor, server};
  w.sessions = {session("cursor:10:1", SessionTool::cursor, {row(cursor)}),
                session("mcp-server:11:1", SessionTool::mcp_server, {row(server)})};
  auto groups = by_id(w.run());
  EXPECT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups.contains("/Applications/Cursor.app"));
  EXPECT_TRUE(groups.contains("exec:/usr/local/bin/node"));
}

TEST(Grouping, TwoSessionsWithOneIdShareTheFirstOnesGroup) {
  World w;
  const RawProcess a = proc(10, "/usr/local/bin/codex", 100);
  const RawProcess b = proc(20, "/usr/local/bin/codex", 50);
  w.processes = {a, b};
  Session first = session("codex:x", SessionTool::codex, {row(a)});
  Session second = session("codex:x", SessionTool::codex, {row(b), row(a)});
  second.name = "discarded";
  w.sessions = {first, second};
  const Grouping got = w.run();
  ASSERT_EQ(got.groups.size(), 1u);
  EXPECT_EQ(got.groups[0].name, "fix-bug");
  EXPECT_EQ(got.groups[0].memory, 150u);
  EXPECT_EQ(got.groups[0].processCount, 2u);
}

TEST(Grouping, OwnershipDecidesTheSystemGroup) {
  struct Case {
    const char* name;
    RawProcess p;
    const char* id;
    std::optional<std::string> icon;
  } cases[] = {
      {"root outside any bundle", proc(1, "/usr/local/bin/x", 1, 0), "system",
       "/System/Library/CoreServices/Finder.app"},
      {"another low uid", proc(1, "/opt/x", 1, 499), "system",
       "/System/Library/CoreServices/Finder.app"},
      {"another user is not the OS", proc(1, "/opt/x", 1, 502), "user:502:exec:/opt/x", "/opt/x"},
      // A stop of the user's would be refused: it is theirs, not the user's.
      {"their real uid, the user's effective one", real(proc(1, "/opt/x", 1), 502),
       "user:502:exec:/opt/x", "/opt/x"},
      {"the user's setuid-root helper", real(proc(1, "/opt/x", 1, 0), kMe), "system",
       "/System/Library/CoreServices/Finder.app"},
      {"an OS path", proc(1, "/System/Library/x", 1), "system",
       "/System/Library/CoreServices/Finder.app"},
      {"exactly /bin/", proc(1, "/bin/", 1), "system", "/System/Library/CoreServices/Finder.app"},
      {"nothing read at all", approximate(proc(1, std::nullopt, 1)), "system", std::nullopt},
      {"a user's program", proc(1, "/usr/local/bin/x", 1), "exec:/usr/local/bin/x",
       "/usr/local/bin/x"},
      {"root inside a bundle is still the app",
       proc(1, "/Applications/A.app/Contents/MacOS/A", 1, 0), "/Applications/A.app",
       "/Applications/A.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.processes = {c.p};
    const Grouping got = w.run();
    ASSERT_EQ(got.groups.size(), 1u);
    EXPECT_EQ(got.groups[0].id, c.id);
    EXPECT_EQ(got.groups[0].iconPath, c.icon);
  }
}

// Another account's program path cannot be read, nor can the path of a program that keeps its
// files from its own user; what can be read of them (the command line, the kernel's name) says
// which program they are.
TEST(Grouping, AProcessWithoutAPathIsNamedByWhatCanBeRead) {
  const auto unread = [](std::uint32_t uid, std::string name, std::string command) {
    RawProcess p = proc(1, std::nullopt, 1, uid, std::move(command));
    p.name = std::move(name);
    return p;
  };
  struct Case {
    const char* name;
    RawProcess p;
    const char* id;
    const char* group_name;
    std::optional<std::string> icon;
  } cases[] = {
      {"another account's job", unread(kMe + 1, "python3", "python3 -c loop"),
       "user:502:exec:python3", "python3 (uid 502)", std::nullopt},
      {"started by its full path", unread(kMe + 1, "cc1plus", "/opt/gcc/cc1plus -quiet x.cpp"),
       "user:502:exec:/opt/gcc/cc1plus", "cc1plus (uid 502)", "/opt/gcc/cc1plus"},
      {"the user's own", unread(kMe, "ssh-agent", "ssh-agent -D"), "exec:ssh-agent", "ssh-agent",
       std::nullopt},
      {"a title of its own", unread(kMe + 1, "sshd", "sshd: other@pts/0"), "user:502:exec:sshd",
       "sshd (uid 502)", std::nullopt},
      {"no command line", unread(kMe + 1, "kworkerish", ""), "user:502:exec:kworkerish",
       "kworkerish (uid 502)", std::nullopt},
      // Its argv[0] is whatever its owner chose: an OS path there makes nothing the OS's.
      {"an OS path it says it is", unread(kMe + 1, "cron", "/usr/sbin/cron -f"),
       "user:502:exec:/usr/sbin/cron", "cron (uid 502)", "/usr/sbin/cron"},
      {"the user's own saying so", unread(kMe, "x", "/usr/sbin/x"), "exec:/usr/sbin/x", "x",
       "/usr/sbin/x"},
      {"a system account", unread(499, "daemon", "daemon"), "system", "macOS",
       "/System/Library/CoreServices/Finder.app"},
      {"root", unread(0, "job", "job"), "system", "macOS",
       "/System/Library/CoreServices/Finder.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.processes = {c.p};
    const Grouping got = w.run();
    ASSERT_EQ(got.groups.size(), 1u);
    EXPECT_EQ(got.groups[0].id, c.id);
    EXPECT_EQ(got.groups[0].name, c.group_name);
    EXPECT_EQ(got.groups[0].iconPath, c.icon);
  }
}

// A group holds one account's processes. The same program run by the user, by another account
// and by a third, and a process of theirs that calls itself (argv[0]) the user's program or an
// OS program: the user's group keeps only the user's processes and its Quit; each account gets
// its own group, named with whose it is, under an id that holds the uid. The user's own ids do
// not change.
TEST(Grouping, AGroupHoldsOneAccountsProcesses) {
  constexpr std::uint32_t kOther = 1001, kThird = 1002, kNoEntry = 4242;
  const auto unread = [](std::int32_t pid, std::uint32_t uid, std::string name,
                         std::string command) {
    RawProcess p = proc(pid, std::nullopt, 10, uid, std::move(command));
    p.name = std::move(name);
    p.io_measured = false;
    return p;
  };
  World w;
  w.facts.account_name = [](std::uint32_t uid) -> std::optional<std::string> {
    if (uid == 1001) return "other";
    if (uid == 1002) return "third";
    return std::nullopt;
  };
  const std::string sleep = "/usr/local/bin/sleep";
  w.processes = {
      proc(1, sleep, 10),
      unread(2, kOther, "sleep", sleep + " 600"),
      unread(3, kThird, "sleep", sleep + " 600"),
      unread(4, kNoEntry, "sleep", sleep + " 600"),
      proc(5, "/usr/local/bin/python3", 10, kMe, "python3 job.py"),
      unread(6, kOther, "python3", "python3 job.py"),
      // exec -a: another account's processes naming themselves after the user's program and an
      // OS program.
      unread(7, kOther, "perl", sleep + " --spoofed"),
      unread(8, kOther, "perl", "/usr/sbin/anything"),
      unread(9, kThird, "python3", "python3 job.py"),
      // Their real uid, the user's effective one: theirs.
      real(unread(10, kMe, "sleep", sleep + " 603"), kOther),
  };
  const Grouping got = w.run();
  const auto groups = by_id(got);
  auto pids_of = [&](const std::string& id) {
    std::vector<std::int32_t> out;
    for (const auto& [pid, group] : got.pid_groups)
      if (group == id) out.push_back(pid);
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    std::string id;
    std::vector<std::int32_t> pids;
    std::string name;
    bool can_quit;
  } cases[] = {
      {"exec:" + sleep, {1}, "sleep", true},
      {"user:1001:exec:" + sleep, {2, 7, 10}, "sleep (other)", false},
      {"user:1002:exec:" + sleep, {3}, "sleep (third)", false},
      {"user:4242:exec:" + sleep, {4}, "sleep (uid 4242)", false},
      {"exec:/usr/local/bin/python3", {5}, "python3", true},
      {"user:1001:exec:python3", {6}, "python3 (other)", false},
      {"user:1002:exec:python3", {9}, "python3 (third)", false},
      {"user:1001:exec:/usr/sbin/anything", {8}, "anything (other)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto it = groups.find(c.id);
    ASSERT_NE(it, groups.end());
    EXPECT_EQ(pids_of(c.id), c.pids);
    EXPECT_EQ(it->second.processCount, c.pids.size());
    EXPECT_EQ(it->second.name, c.name);
    EXPECT_EQ(it->second.canQuit, c.can_quit);
    EXPECT_EQ(it->second.ioUnmeasured, c.can_quit ? 0u : c.pids.size());
  }
  EXPECT_EQ(groups.size(), std::size(cases)) << "the OS's group took someone's process";
}

// Another account's app started in a desktop app scope is theirs too: the same app of the user's
// keeps its id, theirs gets one of its own.
TEST(Grouping, AnotherAccountsAppIsTheirs) {
  World w;
  w.facts.bundle_of = [](const RawProcess&, std::string_view) -> std::optional<AppBundle> {
    return AppBundle{"/usr/share/applications/firefox.desktop", "Firefox"};
  };
  w.facts.account_name = [](std::uint32_t) { return std::optional<std::string>("other"); };
  w.processes = {proc(1, "/usr/lib/firefox/firefox", 10),
                 proc(2, std::nullopt, 10, 1001, "/usr/lib/firefox/firefox")};
  const auto groups = by_id(w.run());
  ASSERT_EQ(groups.size(), 2u);
  const Group& mine = groups.at("/usr/share/applications/firefox.desktop");
  EXPECT_EQ(mine.name, "Firefox");
  EXPECT_TRUE(mine.canQuit);
  const Group& theirs = groups.at("user:1001:/usr/share/applications/firefox.desktop");
  EXPECT_EQ(theirs.name, "Firefox (other)");
  EXPECT_EQ(theirs.kind, GroupKind::app);
  EXPECT_FALSE(theirs.canQuit);
}

// The Linux table: UID_MAX (60000) bounds only what useradd hands out. Above it lies the system's
// reserve up to 65535 (systemd's dynamic users, nobody); past that a directory service's people,
// each in a group of their own, named from the account database or by uid.
TEST(Grouping, PeoplePastTheSystemsReserveAreTheirs) {
  World w;
  Roots debian;
  debian.etc = "/nonexistent";  // login.defs' defaults: UID_MIN 1000, UID_MAX 60000
  w.facts.owners = read_platform_facts(debian);
  w.facts.system_name = "Debian GNU/Linux";
  w.facts.account_name = [](std::uint32_t uid) -> std::optional<std::string> {
    if (uid == 1'868'400'002) return "ada";
    return std::nullopt;
  };
  struct Case {
    std::uint32_t uid;
    std::string id;
    std::string name;
  } cases[] = {
      {60000, "user:60000:exec:/opt/x", "x (uid 60000)"},
      {61234, "system", "Debian GNU/Linux"},
      {65534, "system", "Debian GNU/Linux"},
      {65535, "system", "Debian GNU/Linux"},
      {65536, "user:65536:exec:/opt/x", "x (uid 65536)"},
      {1'868'400'002, "user:1868400002:exec:/opt/x", "x (ada)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    w.processes = {proc(1, "/opt/x", 1, c.uid)};
    const Grouping got = w.run();
    ASSERT_EQ(got.groups.size(), 1u);
    EXPECT_EQ(got.groups[0].id, c.id);
    EXPECT_EQ(got.groups[0].name, c.name);
    EXPECT_FALSE(got.groups[0].canQuit);
  }
}

TEST(Grouping, TheFirstProcessDecidesTheSystemIcon) {
  World w;
  w.processes = {approximate(proc(1, std::nullopt, 1)), proc(2, "/usr/sbin/x", 1, 0)};
  const Grouping got = w.run();
  ASSERT_EQ(got.groups.size(), 1u);
  EXPECT_EQ(got.groups[0].iconPath, std::nullopt);
  EXPECT_EQ(got.groups[0].subtitle, "2 system processes");
}

TEST(Grouping, ClaudeCodeBundle) {
  World w;
  w.processes = {proc(1, "/Users/me/.local/share/claude-code/Claude.app/Contents/MacOS/c", 1)};
  const Grouping got = w.run();
  ASSERT_EQ(got.groups.size(), 1u);
  EXPECT_EQ(got.groups[0].id, "/Users/me/.local/share/claude-code/Claude.app");
  EXPECT_EQ(got.groups[0].kind, GroupKind::ai);
  EXPECT_EQ(got.groups[0].name, "Claude Code");
}

TEST(Grouping, SumsRatesAgeAndWhetherItMayQuit) {
  World w;
  RawProcess a = proc(10, "/Applications/A.app/Contents/MacOS/A", 100);
  a.disk_read_bps = 1.5;
  a.disk_write_bps = 2.5;
  a.watts = 0.25f;
  RawProcess b = proc(11, "/Applications/A.app/Contents/MacOS/B", 50);
  b.start_time = 1'700'000'005;
  w.rates.rates = {{10, {100.0, 10.0}}, {11, {1.0, 2.0}}};
  w.processes = {a, b};
  Group g = w.run().groups.at(0);
  EXPECT_EQ(g.memory, 150u);
  EXPECT_FLOAT_EQ(g.cpu, 3.0f);
  EXPECT_FLOAT_EQ(g.energyW, 0.25f);
  EXPECT_DOUBLE_EQ(g.diskReadBps, 1.5);
  EXPECT_DOUBLE_EQ(g.diskWriteBps, 2.5);
  EXPECT_DOUBLE_EQ(g.netInBps, 101.0);
  EXPECT_DOUBLE_EQ(g.netOutBps, 12.0);
  EXPECT_EQ(g.ageSecs, kNow - 1'700'000'005);
  EXPECT_TRUE(g.canQuit);
  EXPECT_FALSE(g.approximate);
  EXPECT_EQ(g.ioUnmeasured, 0u);

  // Rates summed over a process whose counters could not be read are not the group's whole.
  World unread = w;
  unread.processes[1].io_measured = false;
  EXPECT_EQ(unread.run().groups.at(0).ioUnmeasured, 1u);

  struct Case {
    const char* name;
    std::function<void(World&)> change;
    bool can_quit;
    bool approximate;
  } cases[] = {
      {"an approximate row",
       [](World& w) {
         w.processes[1].approximate = true;
         w.processes[1].direct = false;
       },
       false, true},
      {"another user's processes",
       [](World& w) {
         for (auto& p : w.processes) p.uid = kMe + 1;
       },
       false, false},
      {"our own process", [](World& w) { w.processes[1].pid = kOwnPid; }, false, false},
      {"a CoreServices app",
       [](World& w) {
         for (auto& p : w.processes)
           p.path = "/System/Library/CoreServices/Dock.app/Contents/MacOS/D";
       },
       false, false},
      {"Finder",
       [](World& w) {
         for (auto& p : w.processes)
           p.path = "/System/Library/CoreServices/Finder.app/Contents/MacOS/F";
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World changed = w;
    c.change(changed);
    const Grouping got = changed.run();
    ASSERT_EQ(got.groups.size(), 1u);
    EXPECT_EQ(got.groups[0].canQuit, c.can_quit);
    EXPECT_EQ(got.groups[0].approximate, c.approximate);
  }
}

TEST(Grouping, TheOwnGroup) {
  World w;
  w.processes = {proc(kOwnPid, "/Applications/Brevolin.app/Contents/MacOS/brevolin", 10),
                 proc(5, "/Applications/Brevolin.app/Contents/MacOS/helper", 10)};
  const Grouping got = w.run();
  EXPECT_EQ(got.own_group_id, "/Applications/Brevolin.app");
  ASSERT_EQ(got.groups.size(), 1u);
  EXPECT_FALSE(got.groups[0].canQuit);
}

TEST(Grouping, SessionProcessesThatVanishedAreSkipped) {
  World w;
  const RawProcess a = proc(10, "/usr/local/bin/codex", 100);
  RawProcess gone = a;
  gone.pid = 77;
  w.processes = {a};
  w.sessions = {session("codex:x", SessionTool::codex, {row(gone)})};
  auto groups = by_id(w.run());
  // The session's group exists without processes; the live process goes its own way.
  ASSERT_TRUE(groups.contains("codex:x"));
  EXPECT_EQ(groups.at("codex:x").processCount, 0u);
  EXPECT_EQ(groups.at("codex:x").ageSecs, 0u);
  EXPECT_TRUE(groups.contains("exec:/usr/local/bin/codex"));
}

TEST(Grouping, AnOrphanWithoutAFolderIsNamedAfterItsServer) {
  World w;
  RawProcess p = proc(10, "/usr/local/bin/node", 5, kMe, "node /x/vite --port 1");
  p.cwd = "/";
  w.processes = {p};
  w.orphans = {row(p)};
  const Grouping got = w.run();
  ASSERT_EQ(got.groups.size(), 1u);
  EXPECT_EQ(got.groups[0].name, "vite");
  EXPECT_EQ(got.groups[0].projectPath, "/");

  // Started in the home folder itself: no project, so no "me" project with its ports.
  w.processes[0].cwd = "/Users/me/";
  const Grouping home = w.run();
  ASSERT_EQ(home.groups.size(), 1u);
  EXPECT_EQ(home.groups[0].name, "vite");
  EXPECT_EQ(home.groups[0].projectPath, std::nullopt);
}

// The program's web view runs in helper processes that, without an app scope of the desktop's,
// land in whatever control group the session gives them: they still belong to the program, so
// the group the program is never named for is the one that holds them. What the program opens
// for the user (in a session of its own) is not the program's.
TEST(Grouping, TheProgramsOwnGroupHoldsEveryProcessItStarted) {
  World w;
  auto started = [](RawProcess p, std::int32_t parent, std::int32_t session) {
    p.ppid = parent;
    p.session = session;
    return p;
  };
  const std::string webkit = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/";
  w.processes = {
      started(proc(kOwnPid, "/opt/brevolin/brevolin", 80), 1, 40),
      started(proc(1000, webkit + "WebKitWebProcess", 300), kOwnPid, 40),
      started(proc(1001, webkit + "WebKitNetworkProcess", 60), kOwnPid, 40),
      started(proc(1002, "/usr/lib/x86_64-linux-gnu/glib/gio-launch", 1), 1000, 40),
      started(proc(1100, "/usr/local/bin/xdg-open", 2), kOwnPid, 1100),
      started(proc(1101, "/usr/lib/firefox/firefox", 900), 1100, 1100),
      started(proc(1200, webkit + "WebKitWebProcess", 300), 77, 40),  // another program's
  };
  const Grouping got = w.run();
  ASSERT_EQ(got.own_group_id, "exec:/opt/brevolin/brevolin");
  auto groups = by_id(got);
  const Group& own = groups.at("exec:/opt/brevolin/brevolin");
  EXPECT_EQ(own.name, "brevolin");
  EXPECT_EQ(own.processCount, 4u);
  EXPECT_EQ(own.memory, 441u);
  EXPECT_FALSE(own.canQuit);
  for (std::int32_t pid : {1000, 1001, 1002}) EXPECT_EQ(got.pid_groups.at(pid), *got.own_group_id);
  EXPECT_EQ(got.pid_groups.at(1100), "exec:/usr/local/bin/xdg-open");
  EXPECT_EQ(got.pid_groups.at(1101), "exec:/usr/lib/firefox/firefox");
  EXPECT_EQ(got.pid_groups.at(1200), "exec:" + webkit + "WebKitWebProcess");
  EXPECT_EQ(groups.at("exec:" + webkit + "WebKitWebProcess").processCount, 1u);
}

// A browser's helpers go wherever the browser is listed, found by ancestry: through its zygotes,
// whatever flags they carry, and never to the other browser of the same program.
TEST(Grouping, ABrowsersHelpersGoWhereverTheBrowserIsListed) {
  using testing::BrowserTree;
  const std::string exe = "exec:/usr/lib/chromium/chromium";
  const auto rows_of = [](const std::vector<RawProcess>& rows, std::vector<std::int32_t> pids) {
    std::vector<ProcessInfo> out;
    for (const RawProcess& p : rows)
      if (std::find(pids.begin(), pids.end(), p.pid) != pids.end()) out.push_back(row(p));
    return out;
  };
  struct Case {
    const char* what;
    std::uint32_t windowed_uid;
    bool session;  // the headless browser is a dev server (its flagged processes, as the
                   // session's own rows)
    bool left_behind;
    bool app;  // the headless browser's desktop app is known; its helpers' is not
    std::string headless_id;
    std::string windowed_id;
  };
  const std::string chromium_app = "/usr/share/applications/chromium.desktop";
  const Case cases[] = {
      {"a dev server", kMe, true, false, false, "dev-server:100:1700009100", exe},
      {"left behind", kMe, false, true, false, "orphan:100:1700009100", exe},
      {"an app", kMe, false, false, true, chromium_app, exe},
      {"the other browser is another account's", 1001, true, false, false,
       "dev-server:100:1700009100", "user:1001:" + exe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.processes = testing::browser_rows(kMe, c.windowed_uid, BrowserTree::kShell, kNow);
    if (c.session) {
      Session s = session("dev-server:100:1700009100", SessionTool::dev_server,
                          rows_of(w.processes, {100, 101, 102, 103}));
      s.ports = {{9417, 1}};
      w.sessions = {s};
    }
    if (c.left_behind) w.orphans = rows_of(w.processes, BrowserTree::headless());
    if (c.app) {
      w.facts.bundle_of = [&](const RawProcess& p, std::string_view candidate) {
        return p.pid == BrowserTree::kHeadless ? std::optional(AppBundle{chromium_app, "Chromium"})
                                               : app_bundle_of(p, candidate);
      };
    }
    const Grouping got = w.run();
    // Each browser's crash handlers detached themselves from it, yet go with it while it runs.
    for (std::int32_t pid : BrowserTree::headless())
      EXPECT_EQ(got.pid_groups.at(pid), c.headless_id) << pid;
    for (std::int32_t pid : BrowserTree::headless_handlers())
      EXPECT_EQ(got.pid_groups.at(pid), c.headless_id) << pid;
    for (std::int32_t pid : BrowserTree::windowed())
      EXPECT_EQ(got.pid_groups.at(pid), c.windowed_id) << pid;
    for (std::int32_t pid : BrowserTree::windowed_handlers())
      EXPECT_EQ(got.pid_groups.at(pid), c.windowed_id) << pid;
    auto groups = by_id(got);
    const std::size_t headless = BrowserTree::headless().size() + 2;
    EXPECT_EQ(groups.at(c.headless_id).processCount, headless);
    EXPECT_EQ(groups.at(c.headless_id).memory, headless * BrowserTree::kBytesEach);
    EXPECT_EQ(groups.at(c.windowed_id).processCount, BrowserTree::windowed().size() + 2);
    EXPECT_EQ(groups.size(), 2u);
  }
}

// A crash handler whose browser has ended is a program of the user's of its own, with a Stop:
// never with a browser of the same program started after it, nor with another account's.
TEST(Grouping, ACrashHandlerWithoutItsBrowserIsAGroupOfItsOwn) {
  using testing::BrowserTree;
  const std::string handler = "exec:/usr/lib/chromium/chrome_crashpad_handler";
  for (const auto& [windowed_uid, windowed_id] :
       {std::pair<std::uint32_t, std::string>{kMe, "exec:/usr/lib/chromium/chromium"},
        {kMe + 1, "user:502:exec:/usr/lib/chromium/chromium"}}) {
    SCOPED_TRACE(windowed_id);
    World w;
    const auto gone = BrowserTree::headless();
    for (RawProcess& p : testing::browser_rows(kMe, windowed_uid, BrowserTree::kShell, kNow))
      if (std::find(gone.begin(), gone.end(), p.pid) == gone.end()) w.processes.push_back(p);
    const Grouping got = w.run();
    auto groups = by_id(got);
    for (std::int32_t pid : BrowserTree::headless_handlers())
      EXPECT_EQ(got.pid_groups.at(pid), handler) << pid;
    EXPECT_EQ(groups.at(handler).processCount, 2u);
    EXPECT_TRUE(groups.at(handler).canQuit);
    for (std::int32_t pid : BrowserTree::windowed_handlers())
      EXPECT_EQ(got.pid_groups.at(pid), windowed_id) << pid;
  }
}

// Only a process running the same program as its parent is that program's helper, and only by a
// `--type=` argument of its own: commands typed in a shell with such an option are programs of
// their own, and a Stop of the shell takes none of them.
TEST(Grouping, ACommandsOwnTypeOptionMakesItNoHelper) {
  World w;
  Roots debian;
  debian.etc = "/nonexistent";
  w.facts.owners = read_platform_facts(debian);
  w.facts.bundle_of = app_bundle_of;
  const auto child = [](std::int32_t pid, std::int32_t parent, std::string path,
                        std::string command) {
    RawProcess p = proc(pid, std::move(path), 10, kMe, std::move(command));
    p.ppid = parent;
    return p;
  };
  const std::string python = "/usr/bin/python3.11";
  RawProcess server = child(30, 10, python, "python3 -m http.server 8000");
  server.cwd = "/home/me/site";
  w.processes = {
      child(10, 1, "/usr/bin/bash", "bash"),
      child(11, 10, python, "python3 train.py --type=full"),
      child(12, 10, "/usr/bin/rg", "rg --type=rust TODO"),
      child(13, 10, "/usr/bin/node", "npm init --type=module"),
      child(14, 10, "/usr/bin/bash", "bash --norc -c x--type=y"),
      server,
      // The server's own program with the option as an argument of its own is its helper; the
      // text inside another argument is not.
      child(31, 30, python, "python3 worker.py --type=full"),
      child(32, 30, python, "python3 train.py --label=--type=full"),
  };
  w.sessions = {session("dev-server:30:1", SessionTool::dev_server, {row(server)})};
  const Grouping got = w.run();
  struct Case {
    std::int32_t pid;
    std::string id;
  } cases[] = {
      {10, "exec:/usr/bin/bash"}, {11, "exec:" + python},     {12, "exec:/usr/bin/rg"},
      {13, "exec:/usr/bin/node"}, {14, "exec:/usr/bin/bash"}, {30, "dev-server:30:1"},
      {31, "dev-server:30:1"},    {32, "exec:" + python},
  };
  for (const Case& c : cases) EXPECT_EQ(got.pid_groups.at(c.pid), c.id) << c.pid;
  auto groups = by_id(got);
  EXPECT_EQ(groups.at("exec:/usr/bin/bash").processCount, 2u);
  EXPECT_EQ(groups.at("exec:" + python).processCount, 2u);
  EXPECT_EQ(groups.at("dev-server:30:1").processCount, 2u);
}

// The opener the program runs at start to show its page is a shell script with tools of its own;
// they are the program's helpers, not programs of the user's. The browser it may start is the
// browser's.
TEST(Grouping, TheStartUpOpenersToolsAreTheProgramsOwn) {
  World w;
  auto started = [](RawProcess p, std::int32_t parent) {
    p.ppid = parent;
    p.session = 40;
    return p;
  };
  w.processes = {
      started(proc(kOwnPid, "/opt/brevolin/brevolin", 80), 1),
      started(proc(1100, "/usr/bin/dash", 2, kMe, "/bin/sh /usr/bin/xdg-open file:///l.html"),
              kOwnPid),
      started(proc(1101, "/usr/bin/xprop", 1, kMe, "xprop -root"), 1100),
      started(proc(1102, "/usr/lib/chromium/chromium", 900), 1100),
      started(proc(1103, "/usr/lib/chromium/chromium", 300, kMe, "chromium --type=renderer"), 1102),
  };
  w.facts.is_app_program = [](const RawProcess& p) { return p.name == "chromium"; };
  const Grouping got = w.run();
  for (std::int32_t pid : {1100, 1101}) EXPECT_EQ(got.pid_groups.at(pid), *got.own_group_id);
  for (std::int32_t pid : {1102, 1103})
    EXPECT_EQ(got.pid_groups.at(pid), "exec:/usr/lib/chromium/chromium");
}

// Every group carries the listening ports of the user's own processes in it (as the ports
// report lists them), not only agents and dev servers.
TEST(Grouping, EveryGroupCarriesThePortsOfTheUsersProcesses) {
  World w;
  const RawProcess a = proc(10, "/opt/node/bin/node", 100, kMe, "node server.js");
  const RawProcess b = proc(11, "/opt/node/bin/node", 100, kMe, "node api.js");
  const RawProcess theirs = proc(12, "/opt/node/bin/node", 100, kMe + 1, "node theirs.js");
  RawProcess rough = proc(13, "/opt/node/bin/node", 100, kMe, "node rough.js");
  rough.approximate = true;
  rough.direct = false;
  const RawProcess app = proc(20, "/Applications/Db.app/Contents/MacOS/db", 100);
  RawProcess vite = proc(30, "/usr/local/bin/node", 200, kMe, "node /x/vite");
  w.processes = {a, b, theirs, rough, app, vite};
  w.ports = {{10, {{3001, 2}}}, {11, {{3000, 0}, {3001, 5}}},
             {12, {{8000, 0}}}, {13, {{9000, 0}}},
             {20, {{5432, 1}}}, {30, {{4000, 0}}}};
  Session dev = session("dev-server:30:1", SessionTool::dev_server, {row(vite)});
  dev.ports = {{5173, 0}};
  w.sessions = {dev};
  auto groups = by_id(w.run());
  EXPECT_EQ(groups.at("exec:/opt/node/bin/node").ports,
            (std::vector<PortUse>{{3000, 0}, {3001, 2}}));
  EXPECT_EQ(groups.at("/Applications/Db.app").ports, (std::vector<PortUse>{{5432, 1}}));
  EXPECT_EQ(groups.at("dev-server:30:1").ports, (std::vector<PortUse>{{5173, 0}}));
}

}  // namespace
}  // namespace brevolin
