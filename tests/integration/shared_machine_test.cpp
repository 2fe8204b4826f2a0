// The program run by an unprivileged user on a machine another account also uses. That account's
// parentless web server is theirs: no session, no leftover, nothing offered to free, while it
// stays in the process table and its grouping. The user's own server started apart from any
// terminal, in the home folder itself, is a server session in no project. Every count of
// listening ports agrees, and the program's own port is Brevolin's. The other account is
// "brevolin-other" (scripts/test.sh creates it); acting as it needs root.
//
// With faketime the program's clock runs ten minutes ahead, so both servers are past the 300 s
// after which a parentless server counts as left behind: the user's is, the other account's is not.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/program.h"
#include "harness/test_user.h"
#include "unit/support/temp_dir.h"

namespace brevolin::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kOtherUser = "brevolin-other";
constexpr std::chrono::seconds kPatience(90);

// `python3 -m http.server` started the way `setsid nohup … &` leaves it: a session of its own, its
// parent gone (re-parented to pid 1 or a subreaper), run as `user` in `cwd`.
struct ParentlessServer {
  pid_t pid = -1;
  int port = 0;
  int output = -1;

  ParentlessServer(const TestUser& user, const std::string& cwd) {
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t middle = fork();
    if (middle == 0) {
      close(out[0]);
      setsid();
      const pid_t server = fork();
      if (server == 0) {
        dup2(out[1], 1);
        close(out[1]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        become(user);
        const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
        execle("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
               static_cast<char*>(nullptr), env);
        _exit(127);
      }
      const std::string line = std::to_string(server) + "\n";
      if (write(out[1], line.data(), line.size()) < 0) _exit(1);
      _exit(0);
    }
    close(out[1]);
    output = out[0];  // open while the server runs: a write to a closed pipe would end it
    waitpid(middle, nullptr, 0);
    // "<pid>\n", then the server's "Serving HTTP on 127.0.0.1 port <port> …\n".
    std::string text;
    char buf[256];
    pollfd pfd{output, POLLIN, 0};
    while (text.find(" port ") == std::string::npos && poll(&pfd, 1, 20'000) == 1) {
      const ssize_t n = read(output, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    pid = std::atoi(text.c_str());
    if (auto at = text.find(" port "); at != std::string::npos)
      port = std::atoi(text.c_str() + at + 6);
  }
  ~ParentlessServer() {
    if (pid > 0) kill(pid, SIGKILL);
    if (output >= 0) close(output);
  }
  ParentlessServer(const ParentlessServer&) = delete;
  ParentlessServer& operator=(const ParentlessServer&) = delete;
};

std::optional<TestUser> other_user() {
  const passwd* pw = ::getpwnam(kOtherUser);
  if (!pw) return std::nullopt;
  return TestUser{pw->pw_uid, pw->pw_gid};
}

bool lists_pid(const json& rows, pid_t pid) {
  for (const json& r : rows)
    if (r.value("pid", 0) == pid) return true;
  return false;
}

const json* session_of(const json& frame, pid_t pid) {
  for (const json& s : frame["sessions"])
    if (s["pid"].is_number() && s["pid"].get<pid_t>() == pid) return &s;
  return nullptr;
}

bool has_insight(const json& frame, const std::string& kind) {
  for (const json& i : frame["insights"])
    if (i["kind"] == kind) return true;
  return false;
}

// Frames until one satisfies `ready`; the last frame read when the patience runs out.
json frame_when(Program& p, const std::function<bool(const json&)>& ready) {
  json frame;
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    InvokeResult r = p.invoke("frame");
    if (r.ok) frame = json::parse(r.value, nullptr, false);
    if (frame.is_object() && ready(frame)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return frame;
}

// Whether every group of another account is named after it: the names are looked up apart from
// the samples and come a frame or two after the account's first process.
bool accounts_named(const json& frame) {
  for (const json& g : frame["groups"])
    if (g["id"].get<std::string>().starts_with("user:") &&
        g["name"].get<std::string>().find("(uid ") != std::string::npos)
      return false;
  return true;
}

std::string refusal(Program& p, const std::string& kind, const std::string& target) {
  InvokeResult r = p.invoke("preview", json{{"kind", kind}, {"target", target}}.dump());
  return r.ok ? "<plan> " + r.value : r.error;
}

TEST(SharedMachine, AnotherAccountsServerIsNeverTheUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kOtherUser << " and " << kTestUser;
  const auto other = other_user();
  if (!other)
    GTEST_SKIP() << "needs the account " << kOtherUser << " (scripts/test.sh creates it: "
                 << "useradd --no-create-home " << kOtherUser << ")";
  const auto me = test_user();
  ASSERT_TRUE(me);

  ProgramOptions options;
  std::string preload;
  for (const char* lib : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                          "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1"}) {
    struct stat st {};
    if (preload.empty() && ::stat(lib, &st) == 0) preload = lib;
  }
  const bool aged = !preload.empty();
  if (aged) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"LD_PRELOAD", preload},
                   {"FAKETIME", "+10m"},
                   {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  }

  ParentlessServer theirs(*other, "/tmp");
  ASSERT_GT(theirs.port, 0) << "the other account's server did not start";
  Program p(options);
  ParentlessServer mine(*me, p.home());
  ASSERT_GT(mine.port, 0) << "the user's server did not start";
  auto window = p.events("window");  // a shown window: every sample is a full one

  // A frame sampled once the user's server listens (it is listed a moment before).
  const auto listens = [&](const json& row) {
    for (const json& u : row["ports"])
      if (u["port"] == mine.port) return true;
    return false;
  };
  json frame = frame_when(p, [&](const json& f) {
    if (const json* s = session_of(f, mine.pid)) return listens(*s);
    for (const json& o : f["orphans"])
      if (o["pid"] == mine.pid) return listens(o);
    return false;
  });
  const std::string port_text = std::to_string(mine.port);
  if (aged) {
    // Parentless and old: the user's own server is left behind, in no project (it runs in the
    // home folder itself).
    ASSERT_TRUE(lists_pid(frame["orphans"], mine.pid)) << frame["orphans"];
    const std::string id = "orphan:" + std::to_string(mine.pid) + ":";
    bool found = false;
    for (const json& g : frame["groups"]) {
      if (g["id"].get<std::string>().rfind(id, 0) != 0) continue;
      found = true;
      EXPECT_TRUE(g["projectPath"].is_null()) << g;
      EXPECT_EQ(g["name"], "python http.server");
    }
    EXPECT_TRUE(found) << frame["groups"];
    EXPECT_TRUE(has_insight(frame, "orphans"));
    InvokeResult clean =
        p.invoke("preview", json{{"kind", "clean-orphans"}, {"target", "orphans"}}.dump());
    ASSERT_TRUE(clean.ok) << clean.body;
    const json preview = json::parse(clean.value);
    EXPECT_TRUE(lists_pid(preview["processes"], mine.pid)) << preview;
    EXPECT_FALSE(lists_pid(preview["processes"], theirs.pid)) << preview;
    EXPECT_EQ(preview["blocked"], 0);
  } else {
    // Young: a server session, in no project.
    const json* own = session_of(frame, mine.pid);
    ASSERT_TRUE(own) << "the user's server never became a session";
    EXPECT_EQ((*own)["tool"], "dev-server");
    EXPECT_TRUE((*own)["projectPath"].is_null()) << *own;
    EXPECT_EQ((*own)["name"], "python3");
    EXPECT_FALSE(has_insight(frame, "orphans"));
    EXPECT_EQ(refusal(p, "clean-orphans", "orphans"), "Nothing to clean up right now.");
  }

  // The other account's server: no session, no leftover, not offered to free.
  EXPECT_EQ(session_of(frame, theirs.pid), nullptr) << frame["sessions"];
  EXPECT_FALSE(lists_pid(frame["orphans"], theirs.pid)) << frame["orphans"];
  // Their port is in use, by them: never free, never Brevolin's to stop.
  EXPECT_EQ(refusal(p, "stop-port", std::to_string(theirs.port)),
            "Nothing Brevolin can stop is listening on " + std::to_string(theirs.port) +
                ". It is in use by another account, " + kOtherUser + ".");
  // It stays in the table, in one of the groups.
  bool grouped = false;
  for (const json& g : frame["groups"]) {
    InvokeResult rows = p.invoke("group_processes", json{{"id", g["id"]}}.dump());
    if (rows.ok && lists_pid(json::parse(rows.value), theirs.pid)) grouped = true;
  }
  EXPECT_TRUE(grouped) << "the other account's server left the grouping";

  // Every count of the user's listening ports agrees: the groups' (the sidebar) and the report's
  // (the page and its tile). The other account's port is in the report alone, as theirs: its
  // process cannot be read, so only its owner is said, and it cannot be freed.
  // Other programs of the account (another test's) start and end meanwhile: the two are compared
  // when no sample came between the frame and the report, until they agree.
  json ports;
  std::multiset<int> listed, grouped_ports;
  const json* their_row = nullptr;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const json before = json::parse(p.invoke("frame").value);
    ports = json::parse(p.invoke("ports").value);
    const json after = json::parse(p.invoke("frame").value);
    if (before["t"] != after["t"]) continue;
    listed.clear();
    grouped_ports.clear();
    their_row = nullptr;
    for (const json& r : ports) {
      if (r["pid"].is_null()) {
        if (r["port"] == theirs.port) their_row = &r;
        continue;
      }
      listed.insert(r["port"].get<int>());
    }
    for (const json& g : after["groups"])
      for (const json& u : g["ports"]) grouped_ports.insert(u["port"].get<int>());
    if (grouped_ports == listed) break;
  }
  EXPECT_EQ(grouped_ports, listed) << ports;
  EXPECT_TRUE(listed.contains(mine.port)) << port_text;
  EXPECT_TRUE(listed.contains(p.port()));
  EXPECT_FALSE(listed.contains(theirs.port));
  ASSERT_TRUE(their_row) << ports;
  EXPECT_EQ((*their_row)["groupName"], kOtherUser);
  EXPECT_FALSE((*their_row)["canStop"].get<bool>());
  EXPECT_EQ((*their_row)["hint"],
            std::string("In use by another account, ") + kOtherUser + ". Brevolin can't stop it.");

  // The program's own port is Brevolin's, not the OS's, and in no project.
  for (const json& r : ports) {
    if (r["port"] != p.port()) continue;
    EXPECT_EQ(r["pid"], p.pid());
    EXPECT_FALSE(r["canStop"].get<bool>());
    EXPECT_EQ(r["hint"], "Brevolin itself. It can't be stopped from here.");
    EXPECT_NE(r["groupKind"], "system");
  }
  EXPECT_EQ(refusal(p, "stop-port", std::to_string(p.port())),
            "Port " + std::to_string(p.port()) +
                " is held by Brevolin itself. It can't be stopped from here.");
  EXPECT_EQ(p.stop(), 0);
}

// Another account's CPU job: its program path is refused to the user, and still it is theirs, not
// the OS's. The verdict never calls it the OS at work, and the OS's group does not count it.
TEST(SharedMachine, AnotherAccountsJobIsNotTheOSs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kOtherUser << " and " << kTestUser;
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "needs the account " << kOtherUser;

  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t job = fork();
  if (job == 0) {
    close(ready[0]);
    setsid();
    become(*other);
    if (chdir("/tmp") != 0) _exit(126);
    const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
    execle("/usr/bin/python3", "python3", "-c", "while 1: pass", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  close(ready[1]);
  struct Job {
    pid_t pid;
    ~Job() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } guard{job};
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 0) << "the job did not start";  // closed once it runs
  close(ready[0]);

  Program p;
  auto window = p.events("window");
  // A frame in which the job has used CPU since the sample before.
  const auto group_of = [&](const json& f) -> const json* {
    for (const json& g : f["groups"]) {
      InvokeResult rows = p.invoke("group_processes", json{{"id", g["id"]}}.dump());
      if (rows.ok && lists_pid(json::parse(rows.value), job)) return &g;
    }
    return nullptr;
  };
  json frame = frame_when(p, [&](const json& f) {
    const json* g = group_of(f);
    return g && (*g)["cpu"].get<double>() > 50 && accounts_named(f);
  });
  const json* theirs = group_of(frame);
  ASSERT_NE(theirs, nullptr) << frame["groups"];
  const std::string their_id = "user:" + std::to_string(other->uid) + ":exec:python3";
  EXPECT_EQ((*theirs)["id"], their_id);
  EXPECT_EQ((*theirs)["kind"], "cli");
  EXPECT_EQ((*theirs)["name"], std::string("python3 (") + kOtherUser + ")");
  EXPECT_FALSE((*theirs)["canQuit"].get<bool>());
  // The OS is named the busiest only for its own processes' work (on a machine busy with root's
  // builds it may well be).
  double os_cpu = 0;
  for (const json& g : frame["groups"])
    if (g["id"] == "system") os_cpu = g["cpu"].get<double>();
  const std::string detail = frame["verdict"]["detail"];
  if (os_cpu < (*theirs)["cpu"].get<double>()) {
    EXPECT_EQ(detail.find("itself is the busiest"), std::string::npos) << detail;
  }
  EXPECT_EQ(refusal(p, "stop-group", their_id), std::string("Brevolin cannot stop python3 (") +
                                                    kOtherUser +
                                                    ") \u2014 it belongs to another user.");
  InvokeResult rows = p.invoke("group_processes", json{{"id", their_id}}.dump());
  ASSERT_TRUE(rows.ok) << rows.body;
  for (const json& r : json::parse(rows.value)) {
    if (r["pid"] != job) continue;
    EXPECT_FALSE(r["ours"].get<bool>());
    EXPECT_EQ(refusal(p, "stop-process",
                      std::to_string(job) + ":" + std::to_string(r["startTime"].get<long>())),
              std::string("python3 belongs to another account, ") + kOtherUser +
                  "; Brevolin cannot stop it.");
  }
  EXPECT_EQ(p.stop(), 0);
}

// A process run as `user` from `path` with the argument list `argv` (argv[0] as given, as
// `exec -a` sets it), in a session of its own; ended with the object, with its process group.
struct Spawned {
  pid_t pid = -1;

  Spawned(const std::optional<TestUser>& user, const char* path, std::vector<std::string> argv) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      setsid();
      become(user);
      if (chdir("/tmp") != 0) _exit(126);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
      execve(path, args.data(), const_cast<char* const*>(env));
      _exit(127);
    }
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 0) pid = -1;  // closed once the program runs
    close(ready[0]);
  }
  ~Spawned() {
    if (pid <= 0) return;
    // Its whole process group: what a wrapper started goes with it.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
};

// A copy of sleep by the given name in a folder of its own, every account's to run; removed with
// the object.
struct SleepCopy {
  std::string dir, path;
  explicit SleepCopy(const std::string& name) {
    std::string tmpl = "/tmp/brevolin-" + name + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    ::chmod(dir.c_str(), 0755);
    path = dir + "/" + name;
    std::filesystem::copy_file("/usr/bin/sleep", path);
    ::chmod(path.c_str(), 0755);
  }
  ~SleepCopy() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  SleepCopy(const SleepCopy&) = delete;
  SleepCopy& operator=(const SleepCopy&) = delete;
};

// The same program run by the user and by another account, and processes of that account that
// call themselves (argv[0]) the user's program or an OS program: each group holds one account's
// processes, the user's keeps its id and its Quit, and theirs says whose it is.
TEST(SharedMachine, AGroupHoldsOneAccountsProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kOtherUser << " and " << kTestUser;
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "needs the account " << kOtherUser;
  const auto me = test_user();
  ASSERT_TRUE(me);

  // A copy of sleep of this test's own, so no other test's processes share its groups.
  const SleepCopy sleep("sleep");
  ASSERT_FALSE(sleep.path.empty());
  const char* program = sleep.path.c_str();
  Spawned mine(me, program, {sleep.path, "600"});
  Spawned theirs(other, program, {sleep.path, "600"});
  // exec -a: their sleep named after the user's program, and after an OS program.
  Spawned posing(other, program, {sleep.path, "601"});
  Spawned os_posing(other, program, {"/usr/sbin/anything", "602"});
  ASSERT_GT(mine.pid, 0);
  ASSERT_GT(theirs.pid, 0);
  ASSERT_GT(posing.pid, 0);
  ASSERT_GT(os_posing.pid, 0);

  Program p;
  auto window = p.events("window");
  // The group of each pid, with its processes as the drawer lists them.
  struct Found {
    json group;
    json rows;
  };
  const auto find = [&](const json& f, pid_t pid) -> std::optional<Found> {
    for (const json& g : f["groups"]) {
      InvokeResult rows = p.invoke("group_processes", json{{"id", g["id"]}}.dump());
      if (!rows.ok) continue;
      json list = json::parse(rows.value);
      if (lists_pid(list, pid)) return Found{g, list};
    }
    return std::nullopt;
  };
  json frame = frame_when(p, [&](const json& f) {
    if (!accounts_named(f)) return false;
    for (pid_t pid : {mine.pid, theirs.pid, posing.pid, os_posing.pid, p.pid()})
      if (!find(f, pid)) return false;
    return true;
  });

  const std::string uid = std::to_string(other->uid);
  const std::string their_name = std::string("sleep (") + kOtherUser + ")";
  const auto own = find(frame, mine.pid);
  ASSERT_TRUE(own) << frame["groups"];
  EXPECT_EQ(own->group["id"], "exec:" + sleep.path);
  EXPECT_EQ(own->group["name"], "sleep");
  EXPECT_EQ(own->group["processCount"], 1);
  EXPECT_TRUE(own->group["canQuit"].get<bool>()) << own->group;
  EXPECT_EQ(own->rows.size(), 1u) << own->rows;
  EXPECT_EQ(own->group["ioUnmeasured"], 0);
  // Offered to the user: a plan, not a refusal.
  EXPECT_EQ(refusal(p, "stop-group", "exec:" + sleep.path).rfind("<plan> ", 0), 0u);

  const auto their = find(frame, theirs.pid);
  ASSERT_TRUE(their) << frame["groups"];
  EXPECT_EQ(their->group["id"], "user:" + uid + ":exec:" + sleep.path);
  EXPECT_EQ(their->group["name"], their_name);
  EXPECT_FALSE(their->group["canQuit"].get<bool>());
  // The one posing as the user's program is theirs, in their group.
  EXPECT_TRUE(lists_pid(their->rows, posing.pid)) << their->rows;
  EXPECT_EQ(their->group["processCount"], 2);
  EXPECT_EQ(their->rows.size(), 2u);
  EXPECT_EQ(refusal(p, "stop-group", their->group["id"]),
            "Brevolin cannot stop " + their_name + " \u2014 it belongs to another user.");

  const auto os_pose = find(frame, os_posing.pid);
  ASSERT_TRUE(os_pose) << frame["groups"];
  EXPECT_EQ(os_pose->group["id"], "user:" + uid + ":exec:/usr/sbin/anything");
  EXPECT_EQ(os_pose->group["kind"], "cli");

  // The program's own group: its processes only, its own process never offered to stop.
  const auto ours = find(frame, p.pid());
  ASSERT_TRUE(ours) << frame["groups"];
  for (const json& r : ours->rows) {
    if (r["pid"] == p.pid()) {
      EXPECT_FALSE(r["ours"].get<bool>()) << r;
    }
    EXPECT_FALSE(lists_pid(json::array({r}), theirs.pid));
  }
  EXPECT_FALSE(ours->group["canQuit"].get<bool>());
  EXPECT_EQ(p.stop(), 0);
}

// Another account's agent beside the user's program: their `codex` (a copy of sleep by that
// name, started by its bare name as an agent is), the same started through root's `runuser`, and
// one run with their real uid and the user's effective uid (a setuid-style job). None is the
// user's session, nor read against the user's home; each is in that account's group, never with
// root's wrapper; nothing of theirs is offered to stop, and a stop of one is refused naming them.
TEST(SharedMachine, AnotherAccountsAgentIsNeverTheUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kOtherUser << " and " << kTestUser;
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "needs the account " << kOtherUser;
  const auto me = test_user();
  ASSERT_TRUE(me);

  // A copy of sleep named codex, in a folder of this test's own.
  const SleepCopy codex("codex");
  ASSERT_FALSE(codex.path.empty());
  Spawned theirs(other, codex.path.c_str(), {"codex", "600"});
  // Root's wrapper, whose own command line names the agent it starts.
  Spawned wrapper(
      std::nullopt, "/usr/sbin/runuser",
      {"runuser", "-u", kOtherUser, "--", "/usr/bin/env", "PATH=" + codex.dir, "codex", "601"});
  ASSERT_GT(theirs.pid, 0);
  ASSERT_GT(wrapper.pid, 0);
  // Their real uid, the user's effective (and saved) uid.
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  struct Split {
    pid_t pid = -1;
    ~Split() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } split;
  split.pid = fork();
  if (split.pid == 0) {
    close(ready[0]);
    setsid();
    if (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 ||
        setresuid(other->uid, me->uid, me->uid) != 0)
      _exit(126);
    if (chdir("/tmp") != 0) _exit(126);
    const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
    char* args[] = {const_cast<char*>("codex"), const_cast<char*>("602"), nullptr};
    execve(codex.path.c_str(), args, const_cast<char* const*>(env));
    _exit(127);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 0) << "the setuid-style job did not start";
  close(ready[0]);

  Program p;
  auto window = p.events("window");
  // The wrapper's child: their codex started through root's runuser.
  const auto child_of = [](pid_t parent) -> pid_t {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string state;
      pid_t ppid = 0;
      fields >> state >> ppid;
      if (ppid == parent) return std::atoi(name.c_str());
    }
    return -1;
  };
  pid_t wrapped = -1;
  const auto group_of = [&](const json& f, pid_t pid) -> std::optional<json> {
    for (const json& g : f["groups"]) {
      InvokeResult rows = p.invoke("group_processes", json{{"id", g["id"]}}.dump());
      if (rows.ok && lists_pid(json::parse(rows.value), pid)) return g;
    }
    return std::nullopt;
  };
  json frame = frame_when(p, [&](const json& f) {
    if (wrapped <= 0) wrapped = child_of(wrapper.pid);
    if (wrapped <= 0 || !accounts_named(f)) return false;
    for (pid_t pid : {theirs.pid, wrapper.pid, wrapped, split.pid})
      if (!group_of(f, pid)) return false;
    return true;
  });
  ASSERT_GT(wrapped, 0) << "runuser started nothing";

  // No session of theirs, none of root's wrapper: the user's Agents page and Pulse's running
  // count have none of them, and the user's home is not read for them. (The test account may run
  // a codex of its own meanwhile, another test's: that one is the user's session, and its warning
  // is the user's.)
  bool users_codex = false;
  for (const json& s : frame["sessions"]) {
    users_codex = users_codex || s["tool"] == "codex";
    for (const json& r : s["processes"])
      for (pid_t pid : {theirs.pid, wrapper.pid, wrapped, split.pid}) EXPECT_NE(r["pid"], pid) << s;
  }
  if (!users_codex) {
    for (const json& w : frame["warnings"])
      EXPECT_EQ(w.get<std::string>().find(".codex"), std::string::npos) << w;
  }

  // Each of theirs is in their group, named with whose it is; root's wrapper is the OS's.
  const std::string their_id = "user:" + std::to_string(other->uid) + ":exec:codex";
  for (pid_t pid : {theirs.pid, wrapped, split.pid}) {
    const auto g = group_of(frame, pid);
    ASSERT_TRUE(g) << pid;
    EXPECT_EQ((*g)["id"], their_id) << pid;
    EXPECT_EQ((*g)["name"], std::string("codex (") + kOtherUser + ")");
    EXPECT_FALSE((*g)["canQuit"].get<bool>());
  }
  const auto root_group = group_of(frame, wrapper.pid);
  ASSERT_TRUE(root_group);
  EXPECT_EQ((*root_group)["id"], "system");

  // Nothing of theirs offered to stop; a stop of the setuid-style job is refused naming them.
  InvokeResult rows = p.invoke("group_processes", json{{"id", their_id}}.dump());
  ASSERT_TRUE(rows.ok) << rows.body;
  for (const json& r : json::parse(rows.value)) {
    EXPECT_FALSE(r["ours"].get<bool>()) << r;
    if (r["pid"] != split.pid) continue;
    EXPECT_EQ(refusal(p, "stop-process",
                      std::to_string(split.pid) + ":" + std::to_string(r["startTime"].get<long>())),
              std::string("codex belongs to another account, ") + kOtherUser +
                  "; Brevolin cannot stop it.");
  }
  EXPECT_EQ(refusal(p, "stop-group", their_id), std::string("Brevolin cannot stop codex (") +
                                                    kOtherUser +
                                                    ") \u2014 it belongs to another user.");
  EXPECT_EQ(p.stop(), 0);
}

// A browser of another account's, outside /usr, as Chromium lays one out: a copy of bash named
// "browser" runs its script and starts its helpers from its own executable, each titled with it
// and its `--type=` as a zygote's helpers retitle themselves (a zygote with a renderer, a
// service), and before them a crash handler of its own program in the same folder, which detaches
// itself and starts a second one; each then waits on a pipe no one writes. It is started by a
// launcher that runs it with `exec -a "$0"`, so its first word is the launcher's path. Removed
// with the object; Spawned ends the processes.
struct LaunchedBrowserFolder {
  TempDir temp;
  std::string launcher = temp / "bin/browser-launcher", browser = temp / "app/browser";
  LaunchedBrowserFolder() {
    if (temp.path.empty()) return;
    ::chmod(temp.path.c_str(), 0755);  // every account's to pass
    const std::string app = temp / "app/";
    const std::string handler = app + "chrome_crashpad_handler";
    const std::string wait = "read -t 600 <> " + app + "pipe\n";
    const auto helper = [&](const std::string& type) {
      return "exec -a '" + browser + " --type=" + type + "' " + browser + " " + app + "helper.sh " +
             type + " &\n";
    };
    temp.write("bin/browser-launcher",
               "#!/bin/bash\nexec -a \"$0\" " + browser + " " + app + "main.sh \"$@\"\n");
    // `( … & )`: started and adopted by init before the script goes on, as a crash handler is.
    temp.write("app/main.sh", "( " + handler + " " + app + "handler.sh --monitor-self & )\n" +
                                  helper("zygote") + helper("utility") + wait);
    temp.write("app/helper.sh",
               "if [ \"$1\" = zygote ]; then " + helper("renderer") + "fi\n" + wait);
    temp.write("app/handler.sh", "[ \"$1\" = --monitor-self ] && ( " + handler + " " + app +
                                     "handler.sh --no-periodic-tasks & )\n" + wait);
    std::filesystem::copy_file("/bin/bash", browser);
    std::filesystem::copy_file("/bin/bash", handler);
    ::mkfifo((app + "pipe").c_str(), 0666);
    ::chmod((app + "pipe").c_str(), 0666);  // whatever the umask
    for (const std::string& path : {launcher, browser, handler}) ::chmod(path.c_str(), 0755);
  }
};

// Another account's browser started through its launcher: the program cannot read its executable,
// yet it is one entry with its helpers and crash handlers, named after its executable as the
// user's own browser's would be, and theirs.
TEST(SharedMachine, AnotherAccountsBrowserIsOneEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kOtherUser << " and " << kTestUser;
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "needs the account " << kOtherUser;
  const LaunchedBrowserFolder folder;
  ASSERT_FALSE(folder.temp.path.empty());
  const Spawned browser(other, folder.launcher.c_str(), {folder.launcher});
  ASSERT_GT(browser.pid, 0);

  Program p;
  auto window = p.events("window");
  // Every entry holding a process of the browser's folder, by id, with its processes.
  const auto entries = [&](const json& f) {
    std::map<std::string, json> out;
    for (const json& g : f["groups"]) {
      InvokeResult rows = p.invoke("group_processes", json{{"id", g["id"]}}.dump());
      if (!rows.ok) continue;
      for (const json& r : json::parse(rows.value))
        if (r["command"].get<std::string>().find(folder.temp.path) != std::string::npos)
          out[g["id"]] = g;
    }
    return out;
  };
  constexpr int kProcesses = 6;  // the browser, three helpers, two crash handlers
  std::size_t listed = 0;
  json frame = frame_when(p, [&](const json& f) {
    if (!accounts_named(f)) return false;
    listed = 0;
    for (const json& g : f["groups"])
      if (g["id"].get<std::string>().find(folder.temp.path) != std::string::npos)
        listed += g["processCount"].get<std::size_t>();
    return listed == kProcesses;
  });
  const auto found = entries(frame);
  ASSERT_EQ(found.size(), 1u) << frame["groups"];
  const json& g = found.begin()->second;
  EXPECT_EQ(g["id"], "user:" + std::to_string(other->uid) + ":exec:" + folder.browser);
  EXPECT_EQ(g["name"], std::string("browser (") + kOtherUser + ")");
  EXPECT_EQ(g["processCount"], kProcesses) << g;
  EXPECT_FALSE(g["canQuit"].get<bool>());
  EXPECT_EQ(p.stop(), 0);
}

// A process of the user's when the stop is planned that is another account's by the time the stop
// reaches it (it kept root as its saved uid, so it can change hands): the stop fails. It is told
// as a failure, and leaves no record, so Pulse never counts it among the fixes.
TEST(SharedMachine, AStopThatFailedIsNoFix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kOtherUser << " and " << kTestUser;
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "needs the account " << kOtherUser;
  const auto me = test_user();
  ASSERT_TRUE(me);

  // Each byte sent asks the process to become the user's ('m') or the other account's ('o'),
  // keeping the user's effective uid; it answers with the same byte once it has.
  int ask[2], told[2];
  ASSERT_EQ(pipe2(ask, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
  struct Turncoat {
    pid_t pid = -1;
    ~Turncoat() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } turncoat;
  turncoat.pid = fork();
  if (turncoat.pid == 0) {
    close(ask[1]);
    close(told[0]);
    setsid();
    if (chdir("/tmp") != 0 || setgroups(0, nullptr) != 0 || setgid(me->gid) != 0) _exit(126);
    for (char byte = 'm';;) {
      const uid_t real = byte == 'o' ? other->uid : me->uid;
      // Root again for a moment (the saved uid allows it), then the asked accounts.
      if (setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)) != 0 ||
          setresuid(real, me->uid, 0) != 0)
        _exit(126);
      prctl(PR_SET_DUMPABLE, 1);  // read in /proc as the user's, like any of their processes
      if (write(told[1], &byte, 1) != 1 || read(ask[0], &byte, 1) != 1) _exit(0);
    }
  }
  close(ask[0]);
  close(told[1]);
  const auto become_ = [&](char byte) {
    char answer = 0;
    return write(ask[1], &byte, 1) == 1 && read(told[0], &answer, 1) == 1 && answer == byte;
  };
  char first = 0;
  ASSERT_EQ(read(told[0], &first, 1), 1) << "the process did not start";

  Program p;
  auto window = p.events("window");
  // The user's own, offered to stop, by a sample taken since it last changed hands.
  const auto start_when_ours = [&]() -> std::optional<long> {
    std::optional<long> start;
    frame_when(p, [&](const json& f) {
      for (const json& g : f["groups"]) {
        InvokeResult rows = p.invoke("group_processes", json{{"id", g["id"]}}.dump());
        if (!rows.ok) continue;
        for (const json& r : json::parse(rows.value))
          if (r["pid"] == turncoat.pid && r["ours"].get<bool>()) start = r["startTime"].get<long>();
      }
      return start.has_value();
    });
    return start;
  };
  const auto start = start_when_ours();
  ASSERT_TRUE(start) << "the user's process was never offered to stop";
  const std::string target = std::to_string(turncoat.pid) + ":" + std::to_string(*start);
  const json args = {{"kind", "stop-process"}, {"target", target}};
  InvokeResult preview = p.invoke("preview", args.dump());
  ASSERT_TRUE(preview.ok) << preview.body;
  // "Stop {name}?"
  const std::string title = json::parse(preview.value)["title"];
  const std::string subject = title.substr(5, title.size() - 6);

  // It changes hands, and the stop follows at once: planned on the sample of a moment ago, where
  // it was still the user's. Where a sample came between, the stop is refused, naming whose it
  // is, and the test tries again once a sample shows it as the user's.
  std::optional<json> outcome;
  for (int attempt = 0; attempt < 5 && !outcome; ++attempt) {
    ASSERT_TRUE(become_('o'));
    InvokeResult performed = p.invoke("perform", args.dump());
    if (performed.ok) {
      outcome = json::parse(performed.value);
      break;
    }
    EXPECT_NE(performed.error.find(std::string("another account, ") + kOtherUser),
              std::string::npos)
        << performed.body;
    ASSERT_TRUE(become_('m'));
    ASSERT_TRUE(start_when_ours());
  }
  ASSERT_TRUE(outcome) << "every stop was planned on a sample that saw the change";
  ASSERT_EQ((*outcome)["outcomes"].size(), 1u) << *outcome;
  EXPECT_EQ((*outcome)["outcomes"][0]["result"], "failed") << *outcome;
  EXPECT_EQ((*outcome)["summary"], "Brevolin could not stop " + subject + ".");
  EXPECT_EQ(kill(turncoat.pid, 0), 0) << "it was stopped after all";
  InvokeResult log = p.invoke("action_log");
  ASSERT_TRUE(log.ok) << log.body;
  for (const json& record : json::parse(log.value)) EXPECT_NE(record["target"], target) << record;
  close(ask[1]);
  close(told[0]);
  EXPECT_EQ(p.stop(), 0);
}

// The user's own server that made itself non-dumpable: its descriptors turn root's, so the
// program cannot see that it holds its port, while the kernel's socket table names the user's
// account. The port is listed as the user's, said to be held by a program Brevolin can't read,
// and not offered to free; a stop of it says whose it is.
TEST(SharedMachine, TheUsersListenerWhoseProgramCannotBeReadIsListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as " << kTestUser;
  const auto me = test_user();
  ASSERT_TRUE(me);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    dup2(out[1], 1);
    become(me);
    const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
    execle("/usr/bin/python3", "python3", "-c",
           "import ctypes, socket, time\n"
           "ctypes.CDLL(None).prctl(4, 0, 0, 0, 0)  # PR_SET_DUMPABLE\n"
           "s = socket.socket()\n"
           "s.bind(('127.0.0.1', 0))\n"
           "s.listen()\n"
           "print(s.getsockname()[1], flush=True)\n"
           "time.sleep(3600)\n",
           static_cast<char*>(nullptr), env);
    _exit(127);
  }
  struct Server {
    pid_t pid;
    ~Server() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } guard{server};
  close(out[1]);
  std::string line;
  char c = 0;
  pollfd pfd{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&pfd, 1, 20'000) == 1 &&
         read(out[0], &c, 1) == 1)
    line += c;
  close(out[0]);
  const int port = std::atoi(line.c_str());
  ASSERT_GT(port, 0) << "the server did not start";

  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  json row;
  for (auto end = Clock::now() + kPatience; Clock::now() < end && row.is_null();) {
    const json ports = json::parse(p.invoke("ports").value);
    for (const json& r : ports)
      if (r["port"] == port) row = r;
    if (row.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_FALSE(row.is_null()) << "port " << port << " is missing from the report";
  EXPECT_TRUE(row["pid"].is_null()) << row;
  EXPECT_EQ(row["groupName"], kTestUser);
  EXPECT_TRUE(row["yours"].get<bool>());
  EXPECT_FALSE(row["canStop"].get<bool>());
  EXPECT_EQ(row["hint"],
            "Held by a program of yours that Brevolin can't read. Brevolin can't "
            "stop it.");
  EXPECT_EQ(refusal(p, "stop-port", std::to_string(port)),
            "Nothing Brevolin can stop is listening on " + std::to_string(port) +
                ". It is in use by a program of yours that Brevolin can't read.");
  EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace brevolin::testing
