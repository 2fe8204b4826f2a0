#include "commands/actions/planner.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "detect/server_sessions.h"
#include "detect/session_fixtures.h"
#include "engine/grouping.h"
#include "support/browser_tree.h"

namespace brevolin::actions {
namespace {

constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOwnPid = 4242;

RawProcess raw(std::int32_t pid, std::uint64_t start, std::string name,
               std::optional<std::string> path, std::uint32_t uid = kUser, std::uint64_t mem = 100,
               std::int32_t responsible = 0) {
  RawProcess r;
  r.pid = pid;
  r.start_time = start;
  r.name = std::move(name);
  r.path = std::move(path);
  r.uid = uid;
  r.memory_bytes = mem;
  r.responsible_pid = responsible ? responsible : pid;
  return r;
}

ProcessInfo info(std::uint32_t pid, std::uint64_t start, std::uint64_t mem = 10) {
  ProcessInfo p;
  p.pid = pid;
  p.startTime = start;
  p.name = "p" + std::to_string(pid);
  p.memoryBytes = mem;
  p.ours = true;
  return p;
}

struct World {
  Frame frame;
  std::vector<RawProcess> raws;
  std::unordered_map<std::int32_t, std::string> groups;
  std::map<std::int32_t, std::vector<PortUse>> ports;
  PlatformFacts facts{
      {"/usr/sbin/", "/sbin/", "/usr/lib/"}, {}, {}, 1000, "Debian GNU/Linux", std::nullopt};
  // The kernel's table: another account's server and a root daemon, neither process readable.
  std::vector<TcpListener> listeners{{631, 0, 0}, {3000, kUser, 0}, {8765, 1001, 1}};
  std::set<std::int32_t> connected;  // the processes holding an established connection now
  std::set<std::uint16_t> hidden;    // listeners whose holder no process we may read is
  bool has_frame = true;

  World() {
    Group editor;
    editor.id = "app:editor";
    editor.kind = GroupKind::app;
    editor.name = "Editor";
    editor.iconPath = "/opt/Editor";
    editor.memory = 900;
    editor.canQuit = true;
    Group tool;
    tool.id = "cli:tool";
    tool.kind = GroupKind::cli;
    tool.name = "tool";
    tool.canQuit = true;
    Group sys;
    sys.id = "system";
    sys.kind = GroupKind::system;
    sys.name = "Debian GNU/Linux";
    frame.groups = {editor, tool, sys};

    raws = {raw(10, 500, "editor-helper", "/opt/Editor/helper", kUser, 200, 11),
            raw(11, 400, "editor", "/opt/Editor/editor"),
            raw(12, 450, "editor2", "/opt/Editor2/x"),
            raw(20, 100, "tool", "/home/u/bin/tool"),
            raw(30, 50, "sshd", "/usr/sbin/sshd", 0),
            raw(40, 60, "postgres", "/usr/local/bin/postgres"),
            raw(static_cast<std::int32_t>(kOwnPid), 70, "brevolin", "/home/u/brevolin/brevolin")};
    groups = {{10, "app:editor"},
              {11, "app:editor"},
              {12, "app:editor"},
              {20, "cli:tool"},
              {30, "system"}};
    ports = {{30, {{22, 0}}},
             {40, {{5432, 1}}},
             {static_cast<std::int32_t>(kOwnPid), {{7878, 0}}},
             {20, {{3000, 0}}}};
  }

  PlannerInputs inputs() {
    PlannerInputs in;
    in.frame = has_frame ? &frame : nullptr;
    in.raw_processes = &raws;
    in.process_groups = &groups;
    in.make_row = [this](const RawProcess& r) {
      ProcessInfo p = info(static_cast<std::uint32_t>(r.pid), r.start_time, r.memory_bytes);
      p.name = r.name;
      p.ours = r.uid == kUser;
      auto it = ports.find(r.pid);
      if (it != ports.end()) p.ports = it->second;
      return p;
    };
    in.listening_ports = [this](std::int32_t pid) {
      auto it = ports.find(pid);
      return it == ports.end() ? std::vector<PortUse>{} : it->second;
    };
    in.listeners = [this] { return listeners; };
    in.held_where_readable = [this](const TcpListener& l) { return !hidden.contains(l.port); };
    in.connected = [this](std::int32_t pid) { return connected.contains(pid); };
    in.account_names = [](std::uint32_t uid) -> std::optional<std::string> {
      if (uid == 1001) return "brevolin-other";
      return std::nullopt;
    };
    in.facts = &facts;
    in.own_pid = kOwnPid;
    in.own_uid = kUser;
    return in;
  }
  PlanResult plan(std::string_view kind, std::string_view target) {
    return plan_action(inputs(), kind, target);
  }
};

std::string refusal(const PlanResult& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<plan>";
}

TEST(Planner, Refusals) {
  World w;
  Group own;
  own.id = "exec:brevolin";
  own.kind = GroupKind::cli;
  own.name = "brevolin";
  w.frame.groups.push_back(own);
  w.groups[static_cast<std::int32_t>(kOwnPid)] = own.id;
  struct Case {
    const char* kind;
    const char* target;
    const char* text;
  };
  for (auto [kind, target, text] : std::initializer_list<Case>{
           {"Quit-group", "app:editor", "unknown action Quit-group"},
           {"quit-group", "app:gone", "That app is no longer running"},
           {"stop-group", "system",
            "Brevolin cannot stop Debian GNU/Linux \u2014 it belongs to Debian GNU/Linux."},
           {"stop-group", "exec:brevolin",
            "Brevolin cannot stop brevolin \u2014 it is Brevolin itself."},
           {"close-session", "nope", "That session is no longer running"},
           {"stop-process", "20", "bad process id"},
           {"stop-process", "20:", "bad process id"},
           {"stop-process", "-20:100", "bad process id"},
           {"stop-process", "20:101", "That process has already exited"},
           {"stop-process", "30:50", "sshd belongs to Debian GNU/Linux; Brevolin cannot stop it."},
           {"stop-process", "4242:70", "brevolin is Brevolin itself; Brevolin cannot stop it."},
           {"stop-port", "65536", "bad port"},
           {"stop-port", "", "bad port"},
           {"stop-port", "-1", "bad port"},
           {"stop-port", "8080", "Nothing Brevolin can stop is listening on 8080."},
           {"stop-port", "8765",
            "Nothing Brevolin can stop is listening on 8765. It is in use by another account, "
            "brevolin-other."},
           {"stop-port", "631",
            "Nothing Brevolin can stop is listening on 631. It is in use by Debian GNU/Linux."},
           {"stop-port", "22",
            "Port 22 is held by sshd, which is part of Debian GNU/Linux. Brevolin leaves the "
            "system alone."},
           {"stop-port", "7878",
            "Port 7878 is held by Brevolin itself. It can't be stopped from here."},
           {"clean-orphans", "orphans", "Nothing to clean up right now."}}) {
    EXPECT_EQ(refusal(w.plan(kind, target)), text) << kind << " " << target;
  }
  w.has_frame = false;
  EXPECT_EQ(refusal(w.plan("bogus", "x")), "Brevolin has not read the computer yet");
}

TEST(Planner, GroupKinds) {
  World w;
  auto quit = std::get<ActionPlan>(w.plan("quit-group", "app:editor"));
  EXPECT_EQ(quit.title, "Quit Editor?");
  EXPECT_EQ(quit.verb, "Quit");
  EXPECT_EQ(quit.caution, "Editor will be asked to quit normally and can save your work first.");
  EXPECT_TRUE(quit.quit_as_app);
  // Only the responsible main process inside the bundle is asked to quit; every row is listed,
  // oldest first. "/opt/Editor2" is not inside "/opt/Editor".
  EXPECT_EQ(quit.targets, (std::vector<ProcessIdentity>{{11, 400}}));
  ASSERT_EQ(quit.processes.size(), 3u);
  EXPECT_EQ(quit.processes[0].pid, 11u);
  EXPECT_EQ(quit.processes[1].pid, 12u);
  EXPECT_EQ(quit.predicted_bytes, 900u);
  EXPECT_FALSE(quit.reopen_path);

  auto restart = std::get<ActionPlan>(w.plan("restart-group", "app:editor"));
  EXPECT_EQ(restart.title, "Restart Editor?");
  EXPECT_EQ(restart.caution, "Editor will be asked to quit normally, then opened again.");
  EXPECT_EQ(restart.reopen_path, "/opt/Editor");

  auto force = std::get<ActionPlan>(w.plan("force-quit-group", "app:editor"));
  EXPECT_EQ(force.title, "Force quit Editor?");
  EXPECT_EQ(force.verb, "Force Quit");
  EXPECT_EQ(force.caution,
            "Force quitting skips save prompts. Unsaved work in this app will be lost.");
  EXPECT_FALSE(force.quit_as_app);
  EXPECT_EQ(force.targets.size(), 3u);

  auto cli = std::get<ActionPlan>(w.plan("quit-group", "cli:tool"));
  EXPECT_EQ(cli.title, "Stop tool?");
  EXPECT_EQ(cli.verb, "Stop");
  EXPECT_FALSE(cli.caution);
  EXPECT_FALSE(cli.quit_as_app);

  auto stop_app = std::get<ActionPlan>(w.plan("stop-group", "app:editor"));
  EXPECT_EQ(stop_app.caution,
            "Editor will be asked to quit normally and can save your work first.");
  EXPECT_FALSE(stop_app.quit_as_app);
}

// A headless browser showing a page (a dev server: its shell is open) beside a windowed browser of
// the same program. Each row's Stop targets one whole browser: the dev server's all of the
// headless one, the program's row all of the windowed one, never half of the browser in use.
TEST(Planner, EachBrowsersRowStopsThatWholeBrowser) {
  using testing::BrowserTree;
  constexpr std::uint64_t kNowS = 1'700'010'000;
  World w;
  w.raws = testing::browser_rows(kUser, kUser, BrowserTree::kShell, kNowS);
  const SessionContext ctx = testing::context("/home/me", w.raws, kNowS * 1000, {}, kUser);
  SessionStep step = finish_session_step(std::vector<SessionScan>(5), ctx, Config{},
                                         ServerScanFacts{nullptr, nullptr, kNowS});
  const GroupingFacts facts = mac_grouping_facts();
  Grouping grouping = build_groups({w.raws, step.sessions, step.orphans, NetRates{}, kUser,
                                    static_cast<std::int32_t>(kOwnPid), kNowS, facts, "/home/me"});
  w.frame.groups = grouping.groups;
  w.frame.sessions = step.sessions;
  w.groups = grouping.pid_groups;
  ASSERT_EQ(step.sessions.size(), 1u);

  const auto pids = [](const ActionPlan& plan) {
    std::vector<std::int32_t> out;
    for (const ProcessIdentity& t : plan.targets) out.push_back(static_cast<std::int32_t>(t.pid));
    return out;
  };
  // Each with its crash handlers, which run while their browser does.
  const auto with = [](std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto windowed_pids = with(BrowserTree::windowed(), BrowserTree::windowed_handlers());
  const ActionPlan windowed =
      std::get<ActionPlan>(w.plan("stop-group", "exec:/usr/lib/chromium/chromium"));
  EXPECT_EQ(windowed.title, "Stop chromium?");
  EXPECT_EQ(pids(windowed), windowed_pids);
  EXPECT_EQ(windowed.predicted_bytes, windowed_pids.size() * BrowserTree::kBytesEach);

  const auto headless_pids = with(BrowserTree::headless(), BrowserTree::headless_handlers());
  const ActionPlan headless = std::get<ActionPlan>(w.plan("stop-group", step.sessions[0].id));
  EXPECT_EQ(pids(headless), headless_pids);
  EXPECT_EQ(headless.predicted_bytes, headless_pids.size() * BrowserTree::kBytesEach);
}

TEST(Planner, SessionsProcessesAndPorts) {
  World w;
  Session s;
  s.id = "s1";
  s.tool = SessionTool::claude_code;
  s.name = "api";
  s.project = "shop";
  s.state = SessionState::working;
  s.verdict = "Forgotten for 3h";
  s.memoryBytes = 77;
  s.processes = {info(51, 9), info(50, 8)};
  w.frame.sessions = {s};
  EXPECT_EQ(refusal(w.plan("close-session", "s1")),
            "api is working \u2014 refusing to close a session that may be working. Refresh and "
            "try again.");
  w.frame.sessions[0].state = SessionState::stale;
  auto close = std::get<ActionPlan>(w.plan("close-session", "s1"));
  EXPECT_EQ(close.title, "Close the Claude Code session in shop?");
  EXPECT_EQ(close.subject, "the Claude Code session in shop");
  EXPECT_EQ(close.verb, "Close");
  EXPECT_EQ(close.caution, "Forgotten for 3h");
  EXPECT_EQ(close.targets, (std::vector<ProcessIdentity>{{50, 8}, {51, 9}}));

  auto proc = std::get<ActionPlan>(w.plan("stop-process", "+20:+100"));
  EXPECT_EQ(proc.title, "Stop tool?");
  EXPECT_EQ(proc.targets, (std::vector<ProcessIdentity>{{20, 100}}));

  // Outside the system prefixes of this platform, a server under /usr/local is the user's.
  auto port = std::get<ActionPlan>(w.plan("stop-port", "+5432"));
  EXPECT_EQ(port.title, "Free port 5432?");
  EXPECT_EQ(port.subject, "postgres on port 5432");
  EXPECT_EQ(port.caution, "This stops postgres (pid 40), which is holding the port.");
}

// The page names a process by pid and start second; the plan carries the clock ticks of the table
// the program listed, which is what the signalling later holds the live process to.
TEST(Planner, TargetsCarryTheListedTicks) {
  World w;
  for (RawProcess& r : w.raws) r.start_ticks = 1000u + static_cast<std::uint64_t>(r.pid);
  EXPECT_EQ(std::get<ActionPlan>(w.plan("stop-process", "20:100")).targets,
            (std::vector<ProcessIdentity>{{20, 100, 1020}}));
  EXPECT_EQ(std::get<ActionPlan>(w.plan("stop-port", "5432")).targets,
            (std::vector<ProcessIdentity>{{40, 60, 1040}}));
  auto quit = std::get<ActionPlan>(w.plan("quit-group", "app:editor"));
  EXPECT_EQ(quit.targets, (std::vector<ProcessIdentity>{{11, 400, 1011}}));
  EXPECT_EQ(quit.process_ids,
            (std::vector<ProcessIdentity>{{11, 400, 1011}, {12, 450, 1012}, {10, 500, 1010}}));

  // A session row the table lists gets its ticks; one it does not list (or lists with another
  // start) keeps the second alone.
  Session s;
  s.id = "s1";
  s.state = SessionState::stale;
  s.processes = {info(20, 100), info(40, 61), info(77, 5)};
  w.frame.sessions = {s};
  EXPECT_EQ(std::get<ActionPlan>(w.plan("close-session", "s1")).targets,
            (std::vector<ProcessIdentity>{{77, 5}, {40, 61}, {20, 100, 1020}}));
}

TEST(Planner, CleanKindsDropEveryRepeat) {
  World w;
  // Equal start seconds put another process between two copies of pid 61.
  w.frame.orphans = {info(61, 5, 10), info(62, 5, 20)};
  Session s;
  s.id = "s";
  s.state = SessionState::stale;
  s.pid = 61;
  s.memoryBytes = 10;
  s.processes = {info(61, 5, 10)};
  w.frame.sessions = {s};
  auto orphans = std::get<ActionPlan>(w.plan("clean-orphans", "orphans"));
  EXPECT_EQ(orphans.title, "Clean up leftovers?");
  EXPECT_EQ(orphans.subject, "2 processes");
  EXPECT_EQ(orphans.predicted_bytes, 30u);

  auto all = std::get<ActionPlan>(w.plan("clean-reclaimable", "reclaimable"));
  EXPECT_EQ(all.title, "Free everything that is safe to free?");
  EXPECT_EQ(all.verb, "Clean up");
  EXPECT_EQ(all.targets, (std::vector<ProcessIdentity>{{61, 5}, {62, 5}}));
  EXPECT_EQ(all.predicted_bytes, 40u) << "a process in two lists counts its memory twice";

  w.frame.orphans = {info(63, 5, 10)};
  w.frame.sessions.clear();
  EXPECT_EQ(std::get<ActionPlan>(w.plan("clean-orphans", "x")).subject, "1 process");
}

// A clean-up takes what the leftovers started along: the wrapper shell's server would otherwise be
// parentless the moment the shell ends, and the next leftover. The preview names each process it
// ends and each it leaves (another account's child); the program itself is never taken along.
TEST(Planner, ACleanUpTakesWhatItsProcessesStarted) {
  World w;
  RawProcess shell = raw(70, 5, "sh", "/usr/bin/dash");
  shell.ppid = 1;
  RawProcess server = raw(71, 6, "python3", "/usr/bin/python3", kUser, 300);
  server.ppid = 70;
  RawProcess worker = raw(72, 7, "python3", "/usr/bin/python3", 1001, 50);
  worker.ppid = 71;
  RawProcess own = raw(static_cast<std::int32_t>(kOwnPid), 8, "brevolin", "/opt/brevolin");
  own.ppid = 1;
  RawProcess helper = raw(74, 9, "helper", "/opt/brevolin-helper");
  helper.ppid = static_cast<std::int32_t>(kOwnPid);
  w.raws = {shell, server, worker, own, helper};
  w.ports[71] = {{8765, 0}};
  w.frame.orphans = {info(70, 5, 10)};
  for (const char* kind : {"clean-orphans", "clean-reclaimable"}) {
    auto plan = std::get<ActionPlan>(w.plan(kind, "orphans"));
    std::vector<std::uint32_t> listed;
    for (const ProcessInfo& p : plan.processes) listed.push_back(p.pid);
    EXPECT_EQ(listed, (std::vector<std::uint32_t>{70, 71, 72})) << kind;
    EXPECT_EQ(plan.targets, (std::vector<ProcessIdentity>{{70, 5}, {71, 6}})) << kind;
    EXPECT_EQ(plan.subject, "2 processes") << kind;
    const std::string json = action_preview_json(plan);
    EXPECT_NE(json.find(R"("ports":[8765],"caution")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("blocked":1})"), std::string::npos) << json;
  }
}

// Nothing a clean-up lists is in use, judged when the plan is made (so also when the user
// confirms): a process holding a connection, or one that started the program, keeps its whole
// entry (what it started, its group) out of the list, and out of the memory expected back.
TEST(Planner, ACleanUpNeverTakesWhatIsInUse) {
  const auto with_parent = [](RawProcess r, std::int32_t ppid) {
    r.ppid = ppid;
    return r;
  };
  struct Case {
    const char* what;
    std::set<std::int32_t> connected;
    std::int32_t own_parent;
    std::vector<std::uint32_t> listed;
    std::uint64_t expected_back;
  };
  const Case cases[] = {
      {"nothing in use", {}, 1, {70, 71, 72, 80, 81, 90, 91}, 700},
      {"a browser's network helper holds the page's connection", {72}, 1, {80, 81, 90, 91}, 400},
      {"the browser itself holds the debugging connections", {70}, 1, {80, 81, 90, 91}, 400},
      {"the program was started from the leftover shell", {}, 80, {70, 71, 72, 90, 91}, 500},
      {"a quiet dev server's worker is connected", {91}, 1, {70, 71, 72, 80, 81}, 500},
      {"everything in use", {72, 81, 90}, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.raws = {with_parent(raw(70, 5, "chromium", "/usr/lib/chromium/chromium"), 1),
              with_parent(raw(71, 6, "chromium", "/usr/lib/chromium/chromium"), 70),
              with_parent(raw(72, 7, "chromium", "/usr/lib/chromium/chromium"), 70),
              with_parent(raw(80, 8, "sh", "/usr/bin/dash"), 1),
              with_parent(raw(81, 9, "python3", "/usr/bin/python3"), 80),
              with_parent(raw(90, 10, "node", "/usr/bin/node"), 40),
              with_parent(raw(91, 11, "node", "/usr/bin/node"), 90),
              with_parent(raw(static_cast<std::int32_t>(kOwnPid), 12, "brevolin", "/opt/b"),
                          c.own_parent)};
    w.frame.orphans = {info(70, 5, 100), info(71, 6, 100), info(72, 7, 100), info(80, 8, 100),
                       info(81, 9, 100)};
    Group quiet;
    quiet.id = "dev-server:90:10";
    quiet.kind = GroupKind::dev;
    quiet.name = "shop";
    quiet.canQuit = true;
    w.frame.groups.push_back(quiet);
    w.groups[90] = w.groups[91] = quiet.id;
    Insight idle;
    idle.kind = InsightKind::idle_dev_server;
    idle.groupId = quiet.id;
    idle.action = InsightAction{"stop-group", "Stop server", quiet.id, 200};
    w.frame.insights = {idle};
    w.connected = c.connected;
    const PlanResult r = w.plan("clean-reclaimable", "reclaimable");
    if (c.listed.empty()) {
      EXPECT_EQ(refusal(r), "Nothing to clean up right now.");
      continue;
    }
    const auto& plan = std::get<ActionPlan>(r);
    std::vector<std::uint32_t> listed;
    for (const ProcessInfo& p : plan.processes) listed.push_back(p.pid);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(plan.predicted_bytes, c.expected_back);
  }
}

// Another account's processes on the same machine: named as theirs, never a target, and never
// what a clean-up offers to free.
TEST(Planner, AnotherUsersProcessesAreTheirs) {
  constexpr std::uint32_t kOther = 1001;
  World w;
  Group theirs;
  theirs.id = "exec:/usr/bin/python3";
  theirs.kind = GroupKind::cli;
  theirs.name = "python3";
  w.frame.groups.push_back(theirs);
  w.raws.push_back(raw(70, 800, "python3", "/usr/bin/python3", kOther, 18'000'000));
  w.groups[70] = "exec:/usr/bin/python3";
  w.ports[70] = {{8000, 0}};
  struct Case {
    const char* kind;
    const char* target;
    const char* text;
  };
  for (auto [kind, target, text] : std::initializer_list<Case>{
           {"stop-group", "exec:/usr/bin/python3",
            "Brevolin cannot stop python3 \u2014 it belongs to another user."},
           {"stop-process", "70:800",
            "python3 belongs to another account, brevolin-other; Brevolin cannot stop it."},
           {"stop-port", "8000",
            "Nothing Brevolin can stop is listening on 8000. It is in use by another account, "
            "brevolin-other."}}) {
    EXPECT_EQ(refusal(w.plan(kind, target)), text) << kind << " " << target;
  }

  // A forgotten session whose child runs as someone else: listed, left alone, not counted.
  ProcessInfo child = info(71, 9, 40);
  child.ours = false;
  Session s;
  s.id = "s";
  s.state = SessionState::stale;
  s.pid = 61;
  s.memoryBytes = 50;
  s.processes = {info(61, 5, 10), child};
  w.frame.sessions = {s};
  auto close = std::get<ActionPlan>(w.plan("close-session", "s"));
  EXPECT_EQ(close.targets, (std::vector<ProcessIdentity>{{61, 5}}));
  EXPECT_EQ(close.processes.size(), 2u);
  auto clean = std::get<ActionPlan>(w.plan("clean-reclaimable", "reclaimable"));
  EXPECT_EQ(clean.targets, (std::vector<ProcessIdentity>{{61, 5}}));
  EXPECT_EQ(clean.subject, "1 process");
  EXPECT_NE(action_preview_json(clean).find(R"("blocked":1})"), std::string::npos);

  // Nothing of the user's left: nothing to clean up.
  w.frame.sessions[0].processes = {child};
  EXPECT_EQ(refusal(w.plan("clean-reclaimable", "reclaimable")), "Nothing to clean up right now.");
}

// One owner rule for every refusal: whose a process or a port is, named the same way whether it
// is asked about as a process or as a port, by the table's accounts (UID_MIN to UID_MAX are
// people; root, system accounts, nobody and the accounts above UID_MAX are the OS's) and by both
// of a process's uids.
TEST(Planner, RefusalsNameTheOwnerByOneRule) {
  World w;
  w.facts.last_human_uid = 60000;
  w.facts.nobody_uid = 65534;
  // Their real uid and the user's effective one: the user's stop would be refused by the kernel.
  RawProcess split = raw(72, 801, "job", std::nullopt);
  split.real_uid = 1001;
  RawProcess root_run = raw(73, 802, "helper", "/home/u/bin/helper", 0);
  root_run.real_uid = kUser;  // the user's setuid-root helper
  w.raws.push_back(split);
  w.raws.push_back(root_run);
  w.raws.push_back(raw(74, 803, "agentd", std::nullopt, 61234));
  w.raws.push_back(raw(75, 804, "dnsmasq", std::nullopt, 65534));
  w.raws.push_back(raw(76, 805, "reserved", std::nullopt, 65535));
  w.raws.push_back(raw(77, 806, "job", std::nullopt, 65536));
  w.raws.push_back(raw(78, 807, "python3", std::nullopt, 1'868'400'002));
  w.listeners.push_back({9100, 65534, 0});
  w.listeners.push_back({9200, 61234, 0});
  w.listeners.push_back({9300, 1001, 0});
  w.listeners.push_back({9400, 1'868'400'002, 0});
  w.listeners.push_back({9500, 60000, 0});
  struct Case {
    const char* kind;
    const char* target;
    const char* text;
  };
  for (auto [kind, target, text] : std::initializer_list<Case>{
           {"stop-process", "72:801",
            "job belongs to another account, brevolin-other; Brevolin cannot stop it."},
           {"stop-process", "73:802",
            "helper belongs to Debian GNU/Linux; Brevolin cannot stop it."},
           {"stop-process", "74:803",
            "agentd belongs to Debian GNU/Linux; Brevolin cannot stop it."},
           {"stop-process", "75:804",
            "dnsmasq belongs to Debian GNU/Linux; Brevolin cannot stop it."},
           {"stop-port", "9100",
            "Nothing Brevolin can stop is listening on 9100. It is in use by Debian GNU/Linux."},
           {"stop-port", "9200",
            "Nothing Brevolin can stop is listening on 9200. It is in use by Debian GNU/Linux."},
           {"stop-port", "9300",
            "Nothing Brevolin can stop is listening on 9300. It is in use by another account, "
            "brevolin-other."},
           // The system's reserve ends at 65535; past it, a directory service's people.
           {"stop-process", "76:805",
            "reserved belongs to Debian GNU/Linux; Brevolin cannot stop it."},
           {"stop-process", "77:806",
            "job belongs to another account, uid 65536; Brevolin cannot stop it."},
           {"stop-process", "78:807",
            "python3 belongs to another account, uid 1868400002; Brevolin cannot stop it."},
           {"stop-port", "9400",
            "Nothing Brevolin can stop is listening on 9400. It is in use by another account, "
            "uid 1868400002."},
           {"stop-port", "9500",
            "Nothing Brevolin can stop is listening on 9500. It is in use by another account, "
            "uid 60000."}}) {
    EXPECT_EQ(refusal(w.plan(kind, target)), text) << kind << " " << target;
  }
}

// A port of the user's whose holder cannot be read (their program made itself non-dumpable) is
// said to be theirs; one whose holder is readable but not sampled yet is still just not found.
TEST(Planner, APortOfTheUsersWhoseHolderCannotBeReadIsSaidToBeTheirs) {
  World w;
  w.listeners.push_back({18007, kUser, 0, {31}});
  w.listeners.push_back({18008, kUser, 0, {41}});
  w.hidden = {18007};
  EXPECT_EQ(refusal(w.plan("stop-port", "18007")),
            "Nothing Brevolin can stop is listening on 18007. It is in use by a program of yours "
            "that Brevolin can't read.");
  EXPECT_EQ(refusal(w.plan("stop-port", "18008")),
            "Nothing Brevolin can stop is listening on 18008.");
  // Another account's socket on the same port is named first.
  w.listeners.push_back({18007, 1001, 0, {51}});
  EXPECT_EQ(refusal(w.plan("stop-port", "18007")),
            "Nothing Brevolin can stop is listening on 18007. It is in use by another account, "
            "brevolin-other.");
}

// The user's app holding a process of the OS (`su` or `sudo` typed in its terminal) cannot be
// quit, and the refusal says so: the app is the user's, the process it holds the OS's.
TEST(Planner, AnAppHoldingAProcessOfTheOsSaysWhich) {
  World w;
  w.facts.last_human_uid = 60000;
  w.facts.nobody_uid = 65534;
  Group app;
  app.id = "/usr/share/applications/fakeapp.desktop";
  app.kind = GroupKind::app;
  app.name = "FakeApp";
  w.frame.groups.push_back(app);
  const auto setuid_root = [](RawProcess r) {
    r.real_uid = kUser;
    return r;
  };
  RawProcess approx = raw(55, 905, "pid 55", std::nullopt);
  approx.direct = false;
  approx.approximate = true;
  struct Case {
    const char* what;
    std::vector<RawProcess> rows;
    const char* text;
  } cases[] = {
      {"su in its terminal",
       {raw(50, 900, "fakeapp", "/opt/fakeapp/fakeapp"), raw(51, 901, "bash", "/usr/bin/bash"),
        setuid_root(raw(52, 902, "su", "/usr/bin/su", 0))},
       "Brevolin cannot stop FakeApp \u2014 it holds su, which is part of Debian GNU/Linux."},
      {"su and sudo, twice",
       {raw(50, 900, "fakeapp", "/opt/fakeapp/fakeapp"),
        setuid_root(raw(52, 902, "sudo", "/usr/bin/sudo", 0)),
        setuid_root(raw(53, 903, "su", "/usr/bin/su", 0)),
        setuid_root(raw(54, 904, "sudo", "/usr/bin/sudo", 0))},
       "Brevolin cannot stop FakeApp \u2014 it holds su and sudo, which are part of Debian "
       "GNU/Linux."},
      {"many",
       {raw(50, 900, "fakeapp", "/opt/fakeapp/fakeapp"), raw(52, 902, "d", std::nullopt, 0),
        raw(53, 903, "c", std::nullopt, 0), raw(54, 904, "b", std::nullopt, 61234),
        raw(56, 906, "a", std::nullopt, 999)},
       "Brevolin cannot stop FakeApp \u2014 it holds a, b, c and 1 more, which are part of Debian "
       "GNU/Linux."},
      // Nothing of the user's in it: the app is the OS's.
      {"all of it root's",
       {raw(52, 902, "fakeapp", "/opt/fakeapp/fakeapp", 0)},
       "Brevolin cannot stop FakeApp \u2014 it belongs to Debian GNU/Linux."},
      {"a listing that could not be read",
       {raw(50, 900, "fakeapp", "/opt/fakeapp/fakeapp"), approx},
       "Brevolin cannot stop FakeApp \u2014 it belongs to Debian GNU/Linux or another user."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.raws = c.rows;
    w.groups.clear();
    for (const RawProcess& r : c.rows) w.groups[r.pid] = app.id;
    for (const char* kind : {"quit-group", "restart-group", "force-quit-group", "stop-group"})
      EXPECT_EQ(refusal(w.plan(kind, app.id)), c.text) << kind;
  }
}

TEST(Planner, PreviewJson) {
  ActionPlan p;
  p.title = "Free port 3000?";
  p.verb = "Stop";
  ProcessInfo a = info(1, 2);
  a.ports = {{3000, 1}};
  ProcessInfo b = info(3, 4);
  b.ports = {{3000, 0}, {80, 0}};
  b.ours = false;
  p.processes = {a, b};
  p.predicted_bytes = 5;
  std::string json = action_preview_json(p);
  EXPECT_NE(json.find(R"("predictedBytes":5,"ports":[80,3000],"caution":null,"blocked":1})"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.rfind(R"({"title":"Free port 3000?","verb":"Stop","processes":[{"pid":1,)", 0), 0u)
      << json;
}

}  // namespace
}  // namespace brevolin::actions
