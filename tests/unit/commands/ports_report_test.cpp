/*
 * Checks list_listening_ports, which joins the sampled process rows, each pid's listening ports,
 * the last frame's groups and the kernel's listener table into one PortEntry per port, and
 * ports_json, which writes those entries out. Fixture passes its members into PortsInputs by
 * pointer and reference, so each run() reads whatever the test set on the fixture just before.
 * row() gives a stoppable process of the user's, in project "shop". Most tests compare (pid, port)
 * or (port, name) pairs to check what is filtered out and the order: by port, with ties in row
 * order. The last test forks children that hold real loopback sockets and reads them back from the
 * live system's socket tables.
 */
#include "commands/ports_report.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/ports.h"
#include "platform/tcp_sockets.h"

namespace brevolin {
namespace {

// The defaults let the row pass every filter: uid 1000 matches the fixture's own_uid, the path
// lies outside the fixture's system prefixes, and cwd "/home/u/shop" sits under home "/home/u",
// which gives project "shop".
RawProcess row(std::int32_t pid, std::string name,
               std::optional<std::string> path = "/opt/app/bin/x") {
  RawProcess r;
  r.pid = pid;
  r.name = std::move(name);
  r.command = r.name + " --serve";
  r.path = std::move(path);
  r.cwd = "/home/u/shop";
  r.start_time = 1000;
  r.memory_bytes = 4096;
  r.uid = 1000;
  r.cpu_percent = 1.5f;
  return r;
}

struct Fixture {
  std::vector<RawProcess> rows;
  std::unordered_map<std::int32_t, std::string> groups_by_pid;
  std::vector<Group> groups;
  std::map<std::int32_t, std::vector<PortUse>> ports;
  // Going by the CanStop cases below, a path under /usr/sbin/ or /usr/lib/, or one that contains
  // /PrivilegedHelperTools/, is not stoppable. "Debian GNU/Linux" is the OS name used for ports
  // held by system accounts and in their hints.
  PlatformFacts facts{{"/usr/sbin/", "/usr/lib/"},
                      {"/PrivilegedHelperTools/"},
                      {},
                      1000,
                      "Debian GNU/Linux",
                      std::nullopt};
  std::vector<TcpListener> listeners;
  std::function<bool(const TcpListener&)> held_where_readable;
  AccountNames account_names;

  std::vector<PortEntry> run(std::uint32_t own_pid = 0) {
    PortsInputs in;
    in.groups = &groups;
    in.raw_processes = &rows;
    in.process_groups = &groups_by_pid;
    // ports[pid] inserts an empty list for a pid the test gave no ports, so such a row answers no
    // port instead of failing.
    in.listening_ports = [&](std::int32_t pid) { return ports[pid]; };
    in.facts = &facts;
    in.own_uid = 1000;
    in.own_pid = own_pid;
    // Against row()'s start_time 1000, this gives the 600 seconds seen as ageSecs.
    in.now_secs = 1600;
    in.home = "/home/u";
    in.listeners = listeners;
    in.held_where_readable = held_where_readable;
    in.account_names = account_names;
    return list_listening_ports(in);
  }
};

// Reduces entries to (pid, port) so a test can check filtering and order without comparing every
// field.
std::vector<std::pair<std::uint32_t, std::uint16_t>> pid_ports(const std::vector<PortEntry>& rows) {
  std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
  for (const auto& e : rows) out.emplace_back(e.pid, e.port);
  return out;
}

TEST(PortsReport, RowsPerPortSortedByPortInWalkOrder) {
  Fixture f;
  // A process listed twice is answered once per port.
  f.rows = {row(20, "node"), row(20, "node"), row(10, "vite"), row(30, "nginx")};
  f.rows[3].uid = 0;  // another user's listener never shows
  // A row with direct false and approximate true is also left out, even though its uid is the
  // user's.
  f.rows.push_back(row(40, "ps-row"));
  f.rows.back().direct = false;
  f.rows.back().approximate = true;
  f.ports[10] = {{3000, 0}, {5173, 2}};
  f.ports[20] = {{3000, 1}};
  f.ports[30] = {{80, 0}};
  f.ports[40] = {{9000, 0}};
  auto rows = f.run();
  // Sorted by port, with the two holders of 3000 in row order (20 before 10). Pid 20's duplicate
  // row adds nothing, and pids 30 and 40 are gone.
  EXPECT_EQ(pid_ports(rows), (std::vector<std::pair<std::uint32_t, std::uint16_t>>{
                                 {20, 3000}, {10, 3000}, {10, 5173}}));
  EXPECT_EQ(rows[2].connections, 2u);
}

TEST(PortsReport, WritesTheFullRowForAnUnclaimedProcess) {
  Fixture f;
  f.rows = {row(10, "node")};
  // 500 characters go in; the JSON below carries only the first 300.
  f.rows[0].command = std::string(500, 'c');
  f.ports[10] = {{3000, 0}};
  // groupId is empty and groupName falls back to the process name because groups_by_pid is empty;
  // ageSecs is 1600 - 1000.
  const std::string want =
      R"([{"port":3000,"connections":0,"pid":10,"startTime":1000,"process":"node","command":")" +
      std::string(300, 'c') +
      R"(","groupId":"","groupName":"node","groupKind":null,"iconPath":null,"project":"shop",)"
      R"("projectPath":"/home/u/shop","ageSecs":600,"memoryBytes":4096,"cpuPercent":1.5,)"
      R"("canStop":true,"hint":null,"yours":true}])";
  EXPECT_EQ(ports_json(f.run()), want);
}

// The kernel's table names a listener's account even where its process cannot be read: such a
// port is in use, by the OS (a system account) or by another account, never free and never
// stoppable. What cannot be known of the process is null, not 0.
TEST(PortsReport, PortsOfOtherAccountsAndTheOsAreInUse) {
  Fixture f;
  f.rows = {row(10, "node"), row(11, "job")};
  // Their real uid, the user's effective one: not the user's to list or free.
  f.rows[1].real_uid = 1001;
  f.ports[10] = {{3000, 0}};
  f.ports[11] = {{4000, 0}};
  f.facts.os_icon = "/usr/share/icons/debian.png";
  f.facts.last_human_uid = 60000;  // login.defs' UID_MAX
  f.facts.nobody_uid = 65534;
  const auto names = [](std::uint32_t uid) -> std::optional<std::string> {
    if (uid == 1001) return "brevolin-other";
    return std::nullopt;
  };
  // Each listener is {port, uid, connections}. Traced: 631 (uid 0), 9200 (nobody_uid) and 9300
  // (61234, above last_human_uid 60000) go to the OS. 9100 (1234, unnamed) shows as "uid 1234",
  // and 8765 takes the name account_names gives uid 1001. The second 3000 adds nothing because the
  // user's row already answers that port.
  f.listeners = {{631, 0, 0},     {3000, 1000, 0}, {3000, 1001, 0},  {8765, 1001, 2},
                 {9000, 1000, 0}, {9100, 1234, 0}, {9200, 65534, 0}, {9300, 61234, 0}};
  f.account_names = names;
  const auto rows = f.run();
  std::vector<std::pair<std::uint16_t, std::string>> got;
  for (const auto& e : rows) got.emplace_back(e.port, e.groupName + " | " + e.hint.value_or("-"));
  // The user's own port 3000 is answered by their row alone; an own socket no listed process
  // holds (9000, a server started since the last sample) adds nothing.
  EXPECT_EQ(got,
            (std::vector<std::pair<std::uint16_t, std::string>>{
                {631, "Debian GNU/Linux | Part of Debian GNU/Linux. Brevolin can't stop it."},
                {3000, "node | -"},
                {8765,
                 "brevolin-other | In use by another account, brevolin-other. Brevolin can't "
                 "stop it."},
                {9100, "uid 1234 | In use by another account, uid 1234. Brevolin can't stop it."},
                {9200, "Debian GNU/Linux | Part of Debian GNU/Linux. Brevolin can't stop it."},
                {9300, "Debian GNU/Linux | Part of Debian GNU/Linux. Brevolin can't stop it."},
            }));
  // Only the user's own row is stoppable; no listener known only from the kernel's table is.
  for (const auto& e : rows) EXPECT_EQ(e.canStop, e.port == 3000) << e.port;
  EXPECT_EQ(rows[0].groupKind, GroupKind::system);
  EXPECT_EQ(rows[0].iconPath, f.facts.os_icon);
  // Another account's port carries no group kind, unlike the OS-held port checked above.
  EXPECT_EQ(rows[2].groupKind, std::nullopt);
  EXPECT_EQ(ports_json({rows[2]}),
            R"([{"port":8765,"connections":2,"pid":null,"startTime":null,"process":null,)"
            R"("command":null,"groupId":"","groupName":"brevolin-other","groupKind":null,)"
            R"("iconPath":null,"project":null,"projectPath":null,"ageSecs":null,)"
            R"("memoryBytes":null,"cpuPercent":null,"canStop":false,)"
            R"("hint":"In use by another account, brevolin-other. Brevolin can't stop it.",)"
            R"("yours":false}])");
}

// A socket of the user's that no readable process holds (their own program made itself
// non-dumpable, or another account runs a setuid program of theirs) is still a listening port:
// answered by what the kernel tells, the user's account, never free and not Brevolin's to stop.
// One a process we may read holds is a server started since the sample, listed after the next.
TEST(PortsReport, TheUsersPortWhoseHolderCannotBeReadIsListedAsTheirs) {
  Fixture f;
  f.rows = {row(10, "node")};
  f.ports[10] = {{3000, 0}};
  // Port 3000 is already answered by pid 10's port list, so only the other three listeners reach
  // held_where_readable.
  f.listeners = {{3000, 1000, 0, {11}},
                 {9000, 1000, 0, {21}},
                 {18007, 1000, 1, {31, 32}},
                 {18008, 1000, 0, {41}}};
  std::vector<std::uint16_t> asked;
  // Records each query so the test can check which listeners are asked about; answering true
  // (9000) drops that socket from this answer.
  f.held_where_readable = [&](const TcpListener& l) {
    asked.push_back(l.port);
    return l.port == 9000;  // its process started after the sample
  };
  // Runs once with a name lookup that knows uid 1000, and once with an empty AccountNames, where
  // the owner falls back to "uid 1000".
  for (const auto& [names, owner] :
       {std::pair<AccountNames, std::string>{[](std::uint32_t uid) -> std::optional<std::string> {
                                               if (uid == 1000) return "robin";
                                               return std::nullopt;
                                             },
                                             "robin"},
        {{}, "uid 1000"}}) {
    asked.clear();
    f.account_names = names;
    const auto rows = f.run();
    std::vector<std::pair<std::uint16_t, std::string>> got;
    for (const auto& e : rows) got.emplace_back(e.port, e.groupName);
    EXPECT_EQ(got, (std::vector<std::pair<std::uint16_t, std::string>>{
                       {3000, "node"}, {18007, owner}, {18008, owner}}));
    // Only the sockets no row holds are looked for.
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{9000, 18007, 18008}));
    // Rows are ordered by port (3000, 18007, 18008), so rows[1] is the unreadable 18007 listener.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& e : rows) EXPECT_TRUE(e.yours) << e.port;
    EXPECT_FALSE(rows[1].canStop);
    EXPECT_FALSE(rows[1].readable);
    EXPECT_EQ(rows[1].groupKind, std::nullopt);
    EXPECT_EQ(ports_json({rows[1]}),
              R"([{"port":18007,"connections":1,"pid":null,"startTime":null,"process":null,)"
              R"("command":null,"groupId":"","groupName":")" +
                  owner +
                  R"(","groupKind":null,"iconPath":null,"project":null,"projectPath":null,)"
                  R"("ageSecs":null,"memoryBytes":null,"cpuPercent":null,"canStop":false,)"
                  R"("hint":"Held by a program of yours that Brevolin can't read. Brevolin )"
                  R"(can't stop it.","yours":true}])");
  }
  // Before the first sample nothing is answered.
  f.rows.clear();
  // The listeners are still set from the loop, so the empty result comes from the missing rows
  // alone.
  EXPECT_TRUE(f.run().empty());
}

TEST(PortsReport, TakesTheGroupOfTheLastFrame) {
  Fixture f;
  f.rows = {row(10, "code"), row(11, "helper")};
  // Pid 11's group id matches no entry in groups, so only its id survives: the name falls back to
  // the process name and the kind is null.
  f.groups_by_pid = {{10, "app:code"}, {11, "app:gone"}};
  Group g;
  g.id = "app:code";
  g.name = "Code";
  g.kind = GroupKind::app;
  g.iconPath = "/usr/share/applications/code.desktop";
  f.groups = {g};
  f.ports[10] = {{8000, 0}};
  f.ports[11] = {{8001, 0}};
  auto rows = f.run();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].groupId, "app:code");
  EXPECT_EQ(rows[0].groupName, "Code");
  EXPECT_EQ(rows[0].groupKind, GroupKind::app);
  EXPECT_EQ(rows[0].iconPath, "/usr/share/applications/code.desktop");
  EXPECT_EQ(rows[1].groupId, "app:gone");
  EXPECT_EQ(rows[1].groupName, "helper");
  EXPECT_EQ(rows[1].groupKind, std::nullopt);
}

TEST(PortsReport, CanStopFollowsThePlatformTableAndNeverOurselves) {
  // Each path gets a fresh fixture whose row is otherwise stoppable; an unknown path (nullopt) is
  // never stoppable.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"/opt/app/bin/x", true},
      {"/home/u/.local/bin/serve", true},
      {"/usr/sbin/cupsd", false},
      {"/usr/lib/systemd/systemd", false},
      {"/Library/PrivilegedHelperTools/x", false},
      {std::nullopt, false},
  };
  for (const auto& [path, can_stop] : cases) {
    Fixture f;
    f.rows = {row(10, "x", path)};
    f.ports[10] = {{3000, 0}};
    EXPECT_EQ(f.run().at(0).canStop, can_stop) << path.value_or("(unknown)");
  }
  // The program's own port, started from the home folder: Brevolin's, in no project.
  Fixture self;
  self.rows = {row(10, "brevolin")};
  self.rows[0].cwd = "/home/u/";
  self.ports[10] = {{47800, 0}};
  // own_pid 10 matches the row's pid. Its cwd "/home/u/" is the home folder itself, so no project
  // is derived.
  const PortEntry own = self.run(10).at(0);
  EXPECT_FALSE(own.canStop);
  EXPECT_EQ(own.hint, "Brevolin itself. It can't be stopped from here.");
  EXPECT_EQ(own.project, std::nullopt);
  EXPECT_EQ(own.projectPath, std::nullopt);
}

TEST(PortsReport, HintsAndProjects) {
  Fixture f;
  // Sorted by port, the rows come out as ControlCenter on 7000, ControlCenter on 7001 and rapportd
  // on 49152, which is the order the expectations index.
  f.rows = {row(1, "rapportd"), row(2, "ControlCenter"), row(3, "ControlCenter")};
  f.rows[0].cwd = "/";
  f.rows[1].cwd = "/srv/a/..";
  f.rows[2].cwd = std::nullopt;
  f.ports[1] = {{49152, 0}};
  f.ports[2] = {{7000, 0}};
  f.ports[3] = {{7001, 0}};
  auto rows = f.run();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].hint,
            "AirPlay Receiver. Turn it off in Settings \u203a General \u203a AirDrop & Handoff to "
            "free the port.");
  EXPECT_EQ(rows[0].project, std::nullopt);
  // A cwd ending in ".." gives no project name but keeps the path as written.
  EXPECT_EQ(rows[0].projectPath, "/srv/a/..");
  // The same process name on port 7001 gets no hint, so the hint depends on the port as well as
  // the name.
  EXPECT_EQ(rows[1].hint, std::nullopt);
  EXPECT_EQ(rows[1].projectPath, std::nullopt);
  // rapportd's cwd "/" yields neither a project nor a project path.
  EXPECT_EQ(rows[2].hint, "Handoff and Continuity. Part of Debian GNU/Linux.");
  EXPECT_EQ(rows[2].project, std::nullopt);
  EXPECT_EQ(rows[2].projectPath, std::nullopt);

  // The trailing slash is ignored, and the last component names the project.
  EXPECT_EQ(project_of(std::string("/home/u/shop/")), "shop");
  // An invalid UTF-8 byte becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(project_of(std::string("/home/u/\xff")), "\xef\xbf\xbd");
}

// Real listeners: the children hold sockets bound by the parent, so their ports are known.
struct Listener {
  // Stays -1 unless fork gives a pid; the destructor only acts on a positive pid.
  pid_t pid = -1;
  std::vector<std::uint16_t> ports;
  explicit Listener(int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then
      // reads back into the same struct.
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        ADD_FAILURE() << "listen";
      ports.push_back(ntohs(a.sin_port));
      fds.push_back(fd);
    }
    // The child inherits the listening descriptors and waits in pause() until killed, so it never
    // returns into the test.
    pid = fork();
    if (pid == 0) {
      for (;;) pause();
    }
    // The parent drops its copies, so only the child holds the sockets and only its pid should
    // report them.
    for (int fd : fds) close(fd);
    // Sorted so that ports[0] is the lowest port when the test builds its expected order.
    std::sort(ports.begin(), ports.end());
  }
  // SIGKILL followed by waitpid reaps the child, so no zombie outlives the test.
  ~Listener() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(PortsReport, ReadsTheSocketsOfRealListeners) {
  Listener two(2), one(1);
  std::vector<RawProcess> rows = {row(two.pid, "server"), row(one.pid, "other")};
  // The rows get the test's real uid so they pass the own-account filter.
  for (auto& r : rows) r.uid = getuid();
  TcpSnapshot snapshot = make_tcp_snapshot(Roots::system());
  PortsInputs in;
  in.raw_processes = &rows;
  in.listening_ports = [&](std::int32_t pid) { return process_tcp_ports(snapshot, pid); };
  in.own_uid = getuid();
  in.own_pid = static_cast<std::uint32_t>(getpid());
  auto entries = list_listening_ports(in);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> want = {
      {two.pid, two.ports[0]}, {two.pid, two.ports[1]}, {one.pid, one.ports[0]}};
  // Entries come out sorted by port; the ports here are distinct, so sorting by port alone fixes
  // the expected order.
  std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_EQ(pid_ports(entries), want);
}

}  // namespace
}  // namespace brevolin
