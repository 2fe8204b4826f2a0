// The read-side and desktop commands as the page reaches them: through the dispatcher.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "commands/app_icon.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/links.h"
#include "program/app.h"
#include "program/app_state.h"
#include "support/fake_shell.h"
#include "support/path_stub.h"
#include "support/temp_dir.h"
#include "update/update_check.h"
#include "util/json_writer.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

struct Reply {
  bool ok;
  std::string body;
};

class ReadCommands : public ::testing::Test {
 protected:
  std::future<Reply> start(const std::string& name, const std::string& args) {
    auto promise = std::make_shared<std::promise<Reply>>();
    CommandCall c{name, args, "window", [promise](bool ok, std::string body) {
                    promise->set_value({ok, body});
                  }};
    EXPECT_TRUE(dispatch_command(app, command_table(), c)) << name;
    return promise->get_future();
  }
  Reply call(const std::string& name, const std::string& args) {
    auto f = start(name, args);
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return {false, "no answer"};
    return f.get();
  }
  Reply call_with_slow_table(const std::string& name, const std::string& args,
                             const std::string& table, const std::string& text);

  AppState state;
  testing::FakeShell shell;
  App app{shell, state};
};

TEST_F(ReadCommands, ArgumentFailuresUseTheDispatcherTexts) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"history", "{}",
       "invalid args `range` for command `history`: command history missing required key range"},
      {"usage", R"({"range":5})", "invalid args `range` for command `usage`: "},
      {"group_series", R"({"id":null})", "invalid args `id` for command `group_series`: "},
      {"sparks", R"({"n":-1})", "invalid args `n` for command `sparks`: "},
      {"sparks", R"({"n":1.5})", "invalid args `n` for command `sparks`: "},
      {"bluetooth", "{}", "invalid args `refresh` for command `bluetooth`: "},
      {"app_icon", R"({"other":"/"})", "invalid args `path` for command `app_icon`: "},
      {"save_image", R"({"base64Png":""})", "invalid args `name` for command `save_image`: "},
  };
  for (const auto& [name, args, prefix] : cases) {
    Reply r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args;
    EXPECT_EQ(r.body.rfind(prefix, 0), 0u) << name << " " << args << " → " << r.body;
  }
  EXPECT_TRUE(ICON_CACHE.icons.empty() || !ICON_CACHE.icons.contains("/"));
}

TEST_F(ReadCommands, AnswersFromTheStoresUnderTheLock) {
  const std::uint64_t now = wall_clock_ms();
  {
    SamplerState& s = state.inner.value;
    SysPoint p;
    p.t = now - 1000;
    p.cpu = 12.5f;
    s.history_store.recent.push_back(p);
    s.history_store.disk_written_day = {local_midnight_ms(now), 2048};
    s.history_store.group_trails["g"].t = {1, 2, 3};
    s.history_store.group_trails["g"].cpu = {1, 2, 3};
    s.history_store.group_trails["g"].memory = {10, 20, 30};
  }
  Reply h = call("history", R"({"range":"5m"})");
  ASSERT_TRUE(h.ok) << h.body;
  EXPECT_EQ(h.body.rfind("[{\"t\":" + std::to_string(now - 1000) + ",\"cpu\":12.5,", 0), 0u)
      << h.body;
  EXPECT_EQ(call("usage", R"({"range":"today","extra":true})").body, "[]");
  EXPECT_EQ(call("written_today", "").body, "2048.0");
  EXPECT_EQ(
      call("totals", "{}").body,
      R"({"netInToday":0.0,"netOutToday":0.0,"netInWeek":0.0,"netOutWeek":0.0,"diskWrittenToday":2048.0,"cpuAvgToday":0.0})");
  EXPECT_EQ(call("group_series", R"({"id":"g"})").body,
            R"({"t":[1,2,3],"cpu":[1.0,2.0,3.0],"memory":[10,20,30]})");
  EXPECT_EQ(call("sparks", R"({"n":0})").body, R"({"g":[[2.0,3.0],[20,30]]})");
  EXPECT_EQ(call("group_processes", R"({"id":"g"})").body, "[]");
}

TEST_F(ReadCommands, BuildLimitsSayWhatThisCopyCannotDo) {
  // The test binary runs from the build tree; whether it can update depends on its build.
  const std::optional<std::string> updates = updates_unavailable();
  EXPECT_EQ(call("build_limits", "{}").body,
            "{\"updates\":" + (updates ? json::quote(*updates) : std::string("null")) +
                ",\"launchAtLogin\":\"Opening at login works in the installed app, not a "
                "development build.\"}");
}

TEST_F(ReadCommands, EmptyStateGivesEmptyAnswers) {
  EXPECT_EQ(call("ports", "{}").body, "[]");
  EXPECT_EQ(call("sensors", "{}").body, R"({"parts":[],"sensors":[]})");
  Reply b = call("bluetooth", R"({"refresh":false})");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.body, R"({"powered":null,"devices":[]})");
  EXPECT_EQ(call("open_link", R"({"url":"http://example.com"})").body,
            "Only web and email links can be opened");
  EXPECT_EQ(call("reveal", R"({"path":"/nonexistent/brevolin"})").body,
            "That file no longer exists");
  // A path without an icon of its own gets the theme's generic application icon.
  EXPECT_EQ(call("app_icon", R"({"path":"/nonexistent/brevolin-icon"})")
                .body.rfind("\"data:image/png;base64,", 0),
            0u);
  EXPECT_TRUE(ICON_CACHE.icons.contains("/nonexistent/brevolin-icon"));
}

TEST_F(ReadCommands, OpeningAWindowThatCannotOpenSaysSo) {
  EXPECT_EQ(call("open_window", R"({"route":"cpu"})").body, "null");
  shell.window_opens = false;
  EXPECT_EQ(call("open_window", "{}").body,
            "No web browser on this computer opened Brevolin's window.");
}

TEST_F(ReadCommands, SoundSettingsThatCannotOpenSaySo) {
  testing::TempDir empty;
  testing::ScopedEnv path("PATH", empty.path);
  EXPECT_EQ(call("open_audio_privacy", "{}").body,
            "No sound settings app on this computer opened.");
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The openers' bound for one test: long, so that only what the test does ends their wait.
struct ScopedOpenerWait {
  explicit ScopedOpenerWait(std::chrono::milliseconds wait) { set_opener_wait(wait); }
  ~ScopedOpenerWait() { set_opener_wait(kept); }
  std::chrono::milliseconds kept = opener_wait();
};

std::vector<pid_t> opener_pids(const std::string& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

void expect_reaped(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 3000 && std::filesystem::exists(proc); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(proc)) << pid;
  }
}

// Openers that take their time (a browser that is slow to come up) hold no thread while they
// are waited for: the page's reads still answer while every opener is still waited for, and
// not a thread per opener is started.
TEST_F(ReadCommands, HandOversWaitingForTheirOpenersHoldNoThreadTheReadsNeed) {
  testing::TempDir bin;
  testing::PathStubs stubs(bin.path);
  stubs.add("xdg-open", "echo $$ >> '" + bin.file("pids") + "'; exec /bin/sleep 600\n");
  // No opener's wait ends by itself: had they held the pool's threads, the read would wait for
  // the kill below, which comes only after it answered.
  ScopedOpenerWait held(std::chrono::hours(1));
  const std::size_t threads_before = thread_count();
  std::vector<std::future<Reply>> opening;
  for (int i = 0; i < 100; ++i)
    opening.push_back(start("open_link", R"({"url":"https://example.com/"})"));
  // Every opener started and now waited for.
  for (int i = 0; i < 6000 && opener_pids(bin.file("pids")).size() < 100; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::future<Reply> read = start("bluetooth", R"({"refresh":false})");
  ASSERT_EQ(read.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const Reply b = read.get();
  EXPECT_TRUE(b.ok) << b.body;
  for (auto& f : opening)
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The pool's few workers and the one hand-over thread, not a thread per opener.
  EXPECT_LE(thread_count(), threads_before + 20);

  const std::vector<pid_t> openers = opener_pids(bin.file("pids"));
  EXPECT_EQ(openers.size(), 100u);
  for (pid_t pid : openers) ::kill(pid, SIGKILL);
  // An opener killed opened nothing, and each is reaped: no zombie left behind.
  for (auto& f : opening) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(f.get().body, "No web browser on this computer opened the link.");
  }
  expect_reaped(openers);
}

// Openers still running when their wait ends count as opened, and are reaped when they end,
// with no thread of their own.
TEST_F(ReadCommands, OpenersStillRunningAtTheBoundAreReapedWhenTheyEnd) {
  testing::TempDir bin;
  testing::PathStubs stubs(bin.path);
  stubs.add("xdg-open", "echo $$ >> '" + bin.file("pids") + "'; exec /bin/sleep 600\n");
  ScopedOpenerWait brief(std::chrono::milliseconds(1));
  std::vector<std::future<Reply>> opening;
  for (int i = 0; i < 10; ++i)
    opening.push_back(start("open_link", R"({"url":"https://example.com/"})"));
  for (auto& f : opening) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(f.get().body, "null");
  }
  // Each wrote its pid before its wait could end (it is exec'd once the shell ran).
  for (int i = 0; i < 6000 && opener_pids(bin.file("pids")).size() < 10; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<pid_t> openers = opener_pids(bin.file("pids"));
  EXPECT_EQ(openers.size(), 10u);
  for (pid_t pid : openers) ::kill(pid, SIGKILL);
  expect_reaped(openers);
}

// Calls `name` while the table at `table` (a pipe nobody has written to yet) holds up whoever
// reads it: the call must neither wait on the main thread nor hold the sampler's lock meanwhile.
// `text` is then written to it and the answer returned.
Reply ReadCommands::call_with_slow_table(const std::string& name, const std::string& args,
                                         const std::string& table, const std::string& text) {
  std::atomic<bool> dispatched{false};
  std::future<Reply> answer;
  std::thread main_thread([&] {
    answer = start(name, args);
    dispatched = true;
  });
  // Opening the pipe for writing succeeds once the table's reader has it open.
  int writer = -1;
  for (int i = 0; i < 2000 && writer < 0; ++i) {
    writer = ::open(table.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(writer, 0) << name << ": the table was never read";
  for (int i = 0; i < 1000 && !dispatched; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(dispatched) << name << ": the main thread waits for the table";
  const bool free = state.inner.mutex.try_lock();
  if (free) state.inner.mutex.unlock();
  EXPECT_TRUE(free) << name << ": the sampler waits for the table";
  if (writer >= 0) {
    EXPECT_GT(::write(writer, text.data(), text.size()), 0);
    ::close(writer);
  }
  main_thread.join();
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return {false, "no answer"};
  return answer.get();
}

// One listener on port 8080 (socket inode 12345) of the account `uid`, as the kernel's table
// writes it.
std::string listener_table(std::uint32_t uid) {
  return "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
         "timeout inode\n"
         "   0: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 " +
         std::to_string(uid) + " 0 12345 1 0000000000000000 100 0 0 10 0\n";
}

// The socket tables and the account names are read with no lock held and off the main thread:
// a table that takes its time holds up neither the sampler nor the main thread's other calls.
TEST_F(ReadCommands, PortReadsHoldNeitherTheSamplerNorTheMainThread) {
  testing::TempDir proc;
  std::filesystem::create_directories(proc.file("net"));
  const std::string table = proc.file("net/tcp");
  ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
  {
    std::lock_guard lock(state.inner.mutex);
    state.inner.value.roots.proc = proc.path;
    RawProcess row;  // a sample was taken; the row is another account's
    row.pid = 4242;
    row.uid = ::getuid() + 1;
    row.name = "other";
    state.inner.value.raw_processes.push_back(row);
  }
  state.last_frame.value.emplace();
  // Another account's listener.
  const std::string text = listener_table(::getuid() + 1);
  const std::pair<const char*, const char*> calls[] = {
      {"ports", "{}"}, {"preview", R"({"kind":"stop-port","target":"8080"})"}};
  for (const auto& [name, args] : calls) {
    const Reply r = call_with_slow_table(name, args, table, text);
    EXPECT_NE(r.body.find("8080"), std::string::npos) << name << ": " << r.body;
  }
}

// A group's process list reads its processes' socket tables (and then their descriptors) the same
// way: with no lock held and off the main thread. No descriptor here holds the listener, so the
// table is read once and the row has no port.
TEST_F(ReadCommands, GroupProcessListHoldsNeitherTheSamplerNorTheMainThread) {
  testing::TempDir proc;
  // The process's own namespace (not ours: its table is read from its own /proc/<pid>/net).
  std::filesystem::create_directories(proc.file("4242/ns"));
  std::filesystem::create_directories(proc.file("4242/net"));
  std::ofstream(proc.file("4242/ns/net")).put('\n');
  const std::string table = proc.file("4242/net/tcp");
  ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
  {
    std::lock_guard lock(state.inner.mutex);
    SamplerState& s = state.inner.value;
    s.roots.proc = proc.path;
    RawProcess row;  // the user's own, read from the kernel
    row.pid = 4242;
    row.uid = ::getuid();
    row.name = "server";
    row.direct = true;
    s.raw_processes.push_back(row);
    s.process_groups[4242] = "g";
  }
  const Reply r =
      call_with_slow_table("group_processes", R"({"id":"g"})", table, listener_table(::getuid()));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_NE(r.body.find("\"pid\":4242"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace brevolin
