// Actions end to end over the bridge: preview and perform a stop-port on a real listener, then
// find the record in the log and in actions.json; clean up wrapper shells left behind with the
// servers they started, and find nothing left behind after.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "harness/listener.h"
#include "harness/program.h"
#include "harness/test_user.h"

namespace brevolin::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

TEST(Actions, StopPortEndToEnd) {
  Listener listener;
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string port = std::to_string(listener.port);
  const std::string args = json{{"kind", "stop-port"}, {"target", port}}.dump();

  InvokeResult preview = p.invoke("preview", args);
  ASSERT_TRUE(preview.ok) << preview.body;
  json plan = json::parse(preview.value);
  EXPECT_EQ(plan["title"], "Free port " + port + "?");
  EXPECT_EQ(plan["verb"], "Stop");
  ASSERT_EQ(plan["processes"].size(), 1u);
  EXPECT_EQ(plan["processes"][0]["pid"], listener.pid);
  EXPECT_EQ(plan["ports"], json::array({listener.port}));
  const std::string name = plan["processes"][0]["name"];

  InvokeResult performed = p.invoke("perform", args);
  ASSERT_TRUE(performed.ok) << performed.body;
  json outcome = json::parse(performed.value);
  EXPECT_EQ(outcome["outcomes"], json::parse(R"([{"pid":)" + std::to_string(listener.pid) +
                                             R"(,"result":"terminated"}])"));
  EXPECT_EQ(outcome["freedPorts"], json::array({listener.port}));
  EXPECT_EQ(outcome["settledMs"], 2500);
  EXPECT_EQ(outcome["summary"], "Stopped " + name + " on port " + port + ", now free.");

  json log = json::parse(p.invoke("action_log").value);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["kind"], "stop-port");
  EXPECT_EQ(log[0]["target"], port);
  EXPECT_EQ(log[0]["summary"], outcome["summary"]);

  const std::string file = p.support_dir() + "/actions.json";
  EXPECT_EQ(json::parse(read_text(file)), log);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A refused plan answers its sentence and writes nothing.
  InvokeResult refused = p.invoke("perform", R"({"kind":"quit-group","target":"no such group"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "That app is no longer running");
  InvokeResult self =
      p.invoke("preview", json{{"kind", "stop-port"}, {"target", std::to_string(p.port())}}.dump());
  EXPECT_FALSE(self.ok);
  // The program's own port is its own, not the OS's.
  EXPECT_EQ(self.error, "Port " + std::to_string(p.port()) +
                            " is held by Brevolin itself. It can't be stopped from here.");
  EXPECT_EQ(json::parse(p.invoke("action_log").value).size(), 1u);
  EXPECT_EQ(p.stop(), 0);
}

// Runs `start` in a process of a session of its own whose parent exits at once, the way
// `setsid nohup … &` leaves a process: parentless. `start` gets the write end of a pipe (it execs
// or ends); the child's pid comes first on the read end, which is returned, -1 on failure.
int start_parentless(const std::function<void(int out)>& start) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t middle = fork();
  if (middle == 0) {
    close(out[0]);
    setsid();
    const pid_t child = fork();
    if (child == 0) {
      start(out[1]);
      _exit(127);
    }
    const std::string line = std::to_string(child) + "\n";
    _exit(write(out[1], line.data(), line.size()) < 0 ? 1 : 0);
  }
  close(out[1]);
  waitpid(middle, nullptr, 0);
  return out[0];
}

// `sh -c "python3 -m http.server …; true"` left the way `setsid nohup … &` leaves it: the shell
// parentless, in a session of its own, its server its child (the "; true" keeps the shell from
// handing its process over to python). Run as the test user when there is one.
struct WrapperShell {
  pid_t shell = -1;
  pid_t server = -1;
  int port = 0;
  int output = -1;

  WrapperShell() {
    const auto user = test_user();
    // Open while the server runs: a write to a closed pipe would end it.
    output = start_parentless([&](int out) {
      dup2(out, 1);
      close(out);
      if (chdir("/tmp") != 0) _exit(126);
      become(user);
      const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
      execle("/bin/sh", "sh", "-c", "python3 -u -m http.server 0 --bind 127.0.0.1; true",
             static_cast<char*>(nullptr), env);
    });
    if (output < 0) return;
    std::string text;
    char buf[256];
    pollfd pfd{output, POLLIN, 0};
    while (text.find(" port ") == std::string::npos && poll(&pfd, 1, 20'000) == 1) {
      const ssize_t n = read(output, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    shell = std::atoi(text.c_str());
    if (auto at = text.find(" port "); at != std::string::npos)
      port = std::atoi(text.c_str() + at + 6);
    const std::string children = read_text("/proc/" + std::to_string(shell) + "/task/" +
                                           std::to_string(shell) + "/children");
    server = std::atoi(children.c_str());
  }
  ~WrapperShell() {
    for (pid_t pid : {server, shell})
      if (pid > 0) kill(pid, SIGKILL);
    if (output >= 0) close(output);
  }
  WrapperShell(const WrapperShell&) = delete;
  WrapperShell& operator=(const WrapperShell&) = delete;
};

bool lists_pid(const json& rows, pid_t pid) {
  for (const json& r : rows)
    if (r.value("pid", 0) == pid) return true;
  return false;
}

bool gone(pid_t pid) {
  // Ended, or a zombie its new parent has not reaped yet.
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = stat.rfind(')');
  return stat.empty() || (close_paren != std::string::npos && stat.size() > close_paren + 2 &&
                          stat[close_paren + 2] == 'Z');
}

json frame_when(Program& p, const std::function<bool(const json&)>& ready) {
  json frame;
  for (auto end = Clock::now() + std::chrono::seconds(90); Clock::now() < end;) {
    InvokeResult r = p.invoke("frame");
    if (r.ok) frame = json::parse(r.value, nullptr, false);
    if (frame.is_object() && ready(frame)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return frame;
}

// The program with its clock ten minutes ahead, so that whatever the test started is past the
// 300 s after which a parentless server counts as left behind; none without faketime.
std::optional<ProgramOptions> ten_minutes_ahead() {
  const char* preload = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
  struct stat st {};
  if (::stat(preload, &st) != 0) return std::nullopt;
  const char* asan = std::getenv("ASAN_OPTIONS");
  ProgramOptions options;
  options.env = {{"LD_PRELOAD", preload},
                 {"FAKETIME", "+10m"},
                 {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                 {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  return options;
}

// Two wrapper shells left behind with their servers: the leftovers are all four processes, two
// things to free, and one clean-up ends them all, so the next samples find nothing new left
// behind. With the program's clock ten minutes ahead all four are past the 300 s after which a
// parentless server counts as left behind.
TEST(Actions, ACleanUpOfWrapperShellsLeavesNothingBehind) {
  const std::optional<ProgramOptions> ahead = ten_minutes_ahead();
  if (!ahead) GTEST_SKIP() << "needs faketime to age the servers";
  const ProgramOptions& options = *ahead;
  WrapperShell one, two;
  for (const WrapperShell* w : {&one, &two})
    ASSERT_TRUE(w->shell > 0 && w->server > 0 && w->port > 0) << "a wrapper shell did not start";
  Program p(options);
  auto window = p.events("window");  // a shown window: every sample is a full one
  const std::set<pid_t> left = {one.shell, one.server, two.shell, two.server};

  const json frame = frame_when(p, [&](const json& f) {
    std::set<pid_t> orphans;
    for (const json& o : f["orphans"]) orphans.insert(o["pid"].get<pid_t>());
    return orphans == left;
  });
  std::set<pid_t> orphans;
  for (const json& o : frame["orphans"]) orphans.insert(o["pid"].get<pid_t>());
  ASSERT_EQ(orphans, left) << frame["orphans"];
  // No server is a session of its own besides being left behind.
  for (const json& s : frame["sessions"])
    EXPECT_FALSE(s["pid"].is_number() && left.contains(s["pid"].get<pid_t>())) << s;
  // One count, the finding's and the verdict's: a shell with the server it started is one thing
  // left behind.
  for (const json& i : frame["insights"]) {
    if (i["kind"] == "orphans") {
      EXPECT_EQ(i["title"], "2 processes were left behind by closed sessions");
    }
  }
  EXPECT_EQ(frame["verdict"]["reclaimableCount"], 2) << frame["verdict"];

  const std::string args = json{{"kind", "clean-orphans"}, {"target", "orphans"}}.dump();
  InvokeResult preview = p.invoke("preview", args);
  ASSERT_TRUE(preview.ok) << preview.body;
  const json plan = json::parse(preview.value);
  for (pid_t pid : left) EXPECT_TRUE(lists_pid(plan["processes"], pid)) << pid << plan;
  EXPECT_EQ(plan["ports"],
            json::array({std::min(one.port, two.port), std::max(one.port, two.port)}));
  EXPECT_EQ(plan["blocked"], 0);

  InvokeResult performed = p.invoke("perform", args);
  ASSERT_TRUE(performed.ok) << performed.body;
  for (pid_t pid : left) EXPECT_TRUE(gone(pid)) << pid << " still runs";

  // Samples taken after the clean-up find none of them left behind: no server outlived its
  // shell. (Another suite's test of the same account may leave shells of its own meanwhile.)
  const auto done = json::parse(p.invoke("frame").value)["t"].get<std::uint64_t>();
  const json after =
      frame_when(p, [&](const json& f) { return f["t"].get<std::uint64_t>() > done + 2000; });
  for (const json& o : after["orphans"]) EXPECT_FALSE(left.contains(o["pid"].get<pid_t>())) << o;
  EXPECT_EQ(p.stop(), 0);
}

// A headless browser started from a shell that exited, as a test driver leaves it, showing the
// program's page: its network process holds the page's event stream open.
struct HeadlessBrowser {
  pid_t browser = -1;
  std::string profile_;

  // `flagged` false: the same browser without the headless flag (a browser window, drawn on a
  // surface of its own), as a user's other browser runs.
  HeadlessBrowser(const std::string& url, const std::string& profile, bool flagged = true)
      : profile_(profile) {
    const auto user = test_user();
    const int out = start_parentless([&](int pipe_end) {
      close(pipe_end);
      // Its output would hold the test's open after the test: the browser says much.
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir("/tmp") != 0) _exit(126);
      become(user);
      const std::string data = "--user-data-dir=" + profile;
      const std::string home = "HOME=" + profile;
      const char* env[] = {"PATH=/usr/bin:/bin", home.c_str(), nullptr};
      execle("/usr/bin/chromium", "chromium", flagged ? "--headless" : "--ozone-platform=headless",
             "--no-sandbox", "--disable-gpu", "--no-first-run", "--remote-debugging-port=0",
             data.c_str(), url.c_str(), static_cast<char*>(nullptr), env);
    });
    if (out < 0) return;
    char buf[32] = {};
    if (read(out, buf, sizeof buf - 1) > 0) browser = std::atoi(buf);
    close(out);
  }
  ~HeadlessBrowser() {
    if (browser > 0) kill(-browser, SIGKILL);
    // Its crash handlers and any process that left its group: every process of its profile.
    DIR* proc = opendir("/proc");
    while (const dirent* e = proc ? readdir(proc) : nullptr) {
      const int pid = std::atoi(e->d_name);
      if (pid <= 1) continue;
      std::string cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
      if (!profile_.empty() && cmdline.find(profile_) != std::string::npos) kill(pid, SIGKILL);
    }
    if (proc) closedir(proc);
  }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;
};

// The children of a process: each of its threads lists those it started.
std::string children_of(pid_t pid) {
  std::string out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  while (const dirent* e = dir ? readdir(dir) : nullptr) {
    if (e->d_name[0] == '.') continue;
    out += read_text(tasks + "/" + e->d_name + "/children") + " ";
  }
  if (dir) closedir(dir);
  return out;
}

// The processes of a tree, read from /proc now.
std::set<pid_t> tree_of(pid_t root) {
  std::set<pid_t> out{root};
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    const std::string children = children_of(pid);
    for (const char* at = children.c_str(); *at;) {
      char* end = nullptr;
      const long child = std::strtol(at, &end, 10);
      if (end == at) break;
      if (out.insert(static_cast<pid_t>(child)).second) todo.push_back(static_cast<pid_t>(child));
      at = end;
    }
  }
  return out;
}

// The browser is older than the 300 s after which a parentless server counts as left behind (the
// program's clock runs ten minutes ahead), yet it is in use: none of its processes is left
// behind, no clean-up offers one, and it is one server, not one per process.
TEST(Actions, ABrowserShowingThePageIsNeverOfferedAsLeftBehind) {
  const std::optional<ProgramOptions> ahead = ten_minutes_ahead();
  if (!ahead) GTEST_SKIP() << "needs faketime to age the browser";
  struct stat st {};
  if (::stat("/usr/bin/chromium", &st) != 0) GTEST_SKIP() << "needs chromium";
  const ProgramOptions& options = *ahead;
  Program p(options);
  auto window = p.events("window");  // a shown window: every sample is a full one
  const std::string profile = p.root() + "/browser";
  ASSERT_EQ(::mkdir(profile.c_str(), 0700), 0);
  give_to_test_user(profile);
  HeadlessBrowser b("http://127.0.0.1:" + std::to_string(p.port()) +
                        "/index.html?surface=window#token=" + p.token(),
                    profile);
  ASSERT_GT(b.browser, 0) << "the browser did not start";

  // Wait until the browser's page holds its event stream and a sample has seen it.
  const json frame = frame_when(p, [&](const json& f) {
    for (const json& s : f["sessions"])
      if (s["pid"] == b.browser) return true;
    return false;
  });
  const std::set<pid_t> tree = tree_of(b.browser);
  ASSERT_GT(tree.size(), 1u) << "the browser started no helper";
  for (const json& o : frame["orphans"])
    EXPECT_FALSE(tree.contains(o["pid"].get<pid_t>())) << "left behind: " << o;
  int servers = 0;
  for (const json& s : frame["sessions"])
    if (s["pid"].is_number() && tree.contains(s["pid"].get<pid_t>())) ++servers;
  EXPECT_EQ(servers, 1) << frame["sessions"];
  for (const json& i : frame["insights"]) {
    EXPECT_NE(i["kind"], "orphans") << i;
    EXPECT_NE(i["kind"], "idle-dev-server") << i;
  }
  for (const char* kind : {"clean-orphans", "clean-reclaimable"}) {
    InvokeResult preview = p.invoke("preview", json{{"kind", kind}, {"target", "orphans"}}.dump());
    if (!preview.ok) {
      EXPECT_EQ(preview.error, "Nothing to clean up right now.") << kind;
      continue;
    }
    const json plan = json::parse(preview.value);
    for (pid_t pid : tree) EXPECT_FALSE(lists_pid(plan["processes"], pid)) << kind << " " << pid;
  }
  EXPECT_EQ(p.stop(), 0);
}

// The processes of a group, by the program's own answer.
std::set<pid_t> group_pids(Program& p, const std::string& id) {
  InvokeResult rows = p.invoke("group_processes", json{{"id", id}}.dump());
  std::set<pid_t> out;
  if (!rows.ok) return out;
  for (const json& r : json::parse(rows.value)) out.insert(r["pid"].get<pid_t>());
  return out;
}

bool contains_all(const std::set<pid_t>& in, const std::set<pid_t>& these) {
  return std::includes(in.begin(), in.end(), these.begin(), these.end());
}

bool contains_any(const std::set<pid_t>& in, const std::set<pid_t>& these) {
  return std::any_of(these.begin(), these.end(), [&](pid_t pid) { return in.contains(pid); });
}

std::set<pid_t> pids_of(const json& rows) {
  std::set<pid_t> out;
  for (const json& r : rows) out.insert(r["pid"].get<pid_t>());
  return out;
}

// A headless browser showing the program's page beside another browser of the same program:
// each is one entry that holds all its processes (renderers, zygotes, network and storage
// services), whichever flags they carry, and each row's Stop targets that one whole browser.
TEST(Actions, ABrowserIsOneEntryWithAllItsProcesses) {
  struct stat st {};
  if (::stat("/usr/bin/chromium", &st) != 0) GTEST_SKIP() << "needs chromium";
  Program p;
  auto window = p.events("window");  // a shown window: every sample is a full one
  std::string profiles[2];
  for (int i = 0; i < 2; ++i) {
    profiles[i] = p.root() + "/browser" + std::to_string(i);
    ASSERT_EQ(::mkdir(profiles[i].c_str(), 0700), 0);
    give_to_test_user(profiles[i]);
  }
  HeadlessBrowser shown("http://127.0.0.1:" + std::to_string(p.port()) +
                            "/index.html?surface=window#token=" + p.token(),
                        profiles[0]);
  HeadlessBrowser other("about:blank", profiles[1], /*flagged=*/false);
  ASSERT_GT(shown.browser, 0) << "the browser did not start";
  ASSERT_GT(other.browser, 0) << "the other browser did not start";

  // Until a sample has seen both browsers whole: each has started its helpers, and the page holds
  // its event stream. The browser showing the page is a dev server; the other is in whichever row
  // holds its own process. A loaded machine takes long to start two browsers: the bound only ends
  // a failing test, and a browser that exits on its own ends it at once.
  std::string shown_id, other_id;
  std::set<pid_t> shown_group, other_group, shown_tree, other_tree, session;
  json frame;
  const auto entry_of = [&](pid_t pid) {
    for (const json& g : frame["groups"]) {
      const std::string id = g["id"];
      if (group_pids(p, id).contains(pid)) return id;
    }
    return std::string();
  };
  for (auto end = Clock::now() + std::chrono::minutes(5); Clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(250))) {
    ASSERT_FALSE(gone(shown.browser)) << "the browser showing the page exited";
    ASSERT_FALSE(gone(other.browser)) << "the other browser exited";
    InvokeResult r = p.invoke("frame");
    if (!r.ok) continue;
    frame = json::parse(r.value, nullptr, false);
    if (!frame.is_object()) continue;
    shown_tree = tree_of(shown.browser);
    other_tree = tree_of(other.browser);
    for (const json& s : frame["sessions"]) {
      if (s["pid"] != shown.browser) continue;
      shown_id = s["id"];
      session = pids_of(s["processes"]);
    }
    if (shown_id.empty() || session != shown_tree || shown_tree.size() < 5 || other_tree.size() < 5)
      continue;
    shown_group = group_pids(p, shown_id);
    other_group = group_pids(p, other_id);
    if (!other_group.contains(other.browser)) {
      other_id = entry_of(other.browser);
      other_group = group_pids(p, other_id);
    }
    if (shown_group == shown_tree && contains_all(other_group, other_tree) &&
        !contains_any(other_group, shown_tree))
      break;
  }
  // The browser showing the page is an entry of its own. The other is in the program's row, with
  // whatever else of the program the user runs outside any session (another tester's browser).
  ASSERT_FALSE(shown_id.empty()) << frame["sessions"];
  ASSERT_FALSE(other_id.empty()) << "no row holds the other browser " << other.browser;
  EXPECT_EQ(shown_group, shown_tree) << shown_id;
  EXPECT_EQ(other_id, "exec:/usr/lib/chromium/chromium");
  EXPECT_TRUE(contains_all(other_group, other_tree))
      << other_id << " holds " << other_group.size() << " of the other browser's "
      << other_tree.size() << " processes";
  EXPECT_FALSE(contains_any(other_group, shown_tree)) << other_id;
  // The browser showing the page is one dev server; its session lists all of it.
  EXPECT_EQ(session, shown_tree) << frame["sessions"];

  // Each row's Stop takes its whole browser and nothing of the other (a helper that started or
  // ended since is its browser's too).
  for (const auto& [id, root, tree, not_it] :
       {std::tuple{shown_id, shown.browser, shown_tree, other_tree},
        std::tuple{other_id, other.browser, other_tree, shown_tree}}) {
    InvokeResult preview = p.invoke("preview", json{{"kind", "stop-group"}, {"target", id}}.dump());
    ASSERT_TRUE(preview.ok) << preview.body;
    const json plan = json::parse(preview.value);
    const std::set<pid_t> listed = pids_of(plan["processes"]), now = tree_of(root);
    for (pid_t pid : listed) EXPECT_FALSE(not_it.contains(pid)) << id << " lists " << pid;
    if (id == shown_id) {
      for (pid_t pid : listed)
        EXPECT_TRUE(tree.contains(pid) || now.contains(pid)) << id << " lists " << pid;
    }
    for (pid_t pid : tree)
      EXPECT_TRUE(listed.contains(pid) || gone(pid)) << id << " leaves out " << pid;
  }
  EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace brevolin::testing
