#include "sampler/process_table.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/ports.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const RawProcess* find_pid(const std::vector<RawProcess>& rows, std::int32_t pid) {
  for (const RawProcess& r : rows)
    if (r.pid == pid) return &r;
  return nullptr;
}

// A private copy of the fixture tree, so a test can change processes between samples.
class FixtureProc : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("proctable-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::copy(BREVOLIN_FIXTURES "/proctable/proc", dir_,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    state_.roots.proc = dir_.string();
    state_.run_ps = [this]() -> std::optional<std::string> {
      ++ps_runs_;
      return ps_output_;
    };
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& rel, const std::string& text) {
    std::ofstream(dir_ / rel, std::ios::binary | std::ios::trunc) << text;
  }

  fs::path dir_;
  ProcessSamplerState state_;
  std::optional<std::string> ps_output_ = std::string("103 1 0 2048 0:01.50 1-00:00:00\n");
  int ps_runs_ = 0;
  const UptimeClock::time_point t0_ = UptimeClock::time_point{} + std::chrono::hours(5);
};

TEST_F(FixtureProc, RowsOfAFirstSample) {
  const auto rows = read_processes(state_, t0_);
  // Kernel threads, a zombie, the process that vanished between its files and "self" are not
  // rows.
  std::vector<std::int32_t> pids;
  for (const auto& r : rows) pids.push_back(r.pid);
  EXPECT_EQ(pids, (std::vector<std::int32_t>{1, 100, 103}));

  const RawProcess& p = *find_pid(rows, 100);
  EXPECT_EQ(p.name, "node");
  EXPECT_EQ(p.path, "/opt/app/bin/node");
  EXPECT_EQ(p.command, "node /x/vite.js  --port");
  EXPECT_EQ(p.cwd, "/home/u/project");
  EXPECT_EQ(p.start_time, 1'700'000'123u);
  EXPECT_EQ(p.memory_bytes, 124u * 1024);
  EXPECT_EQ(p.ppid, 1);
  EXPECT_EQ(p.uid, 1001u);
  EXPECT_EQ(p.responsible_pid, 100);
  EXPECT_EQ(p.cpu_percent, 0.f);  // first sample
  EXPECT_EQ(p.disk_read_bps, 0.0);
  EXPECT_TRUE(p.direct);
  EXPECT_FALSE(p.approximate);

  // Refused by the kernel: described from ps.
  EXPECT_EQ(ps_runs_, 1);
  const RawProcess& refused = *find_pid(rows, 103);
  EXPECT_TRUE(refused.approximate);
  EXPECT_FALSE(refused.direct);
  EXPECT_EQ(refused.name, "pid 103");
  EXPECT_EQ(refused.command, "");
  EXPECT_EQ(refused.cwd, std::nullopt);
  EXPECT_EQ(refused.memory_bytes, 2048u * 1024);
  EXPECT_EQ(refused.uid, 0u);

  EXPECT_EQ(state_.identities.size(), 3u);
  EXPECT_EQ(state_.counters.size(), 2u);
}

// A process that ends during the sample is no row: not one of unknown program that someone's
// group would have to take in. One whose program path is only refused (another account's) is
// still described by its kernel name and command line.
TEST_F(FixtureProc, AProcessThatEndedIsLeftOut) {
  const auto add = [&](const std::string& pid, const std::string& comm, const std::string& uid,
                       const std::string& cmdline) {
    fs::create_directory(dir_ / pid);
    write(pid + "/stat", pid + " (" + comm + ") R 1 " + pid + " " + pid +
                             " 0 -1 4194304 0 0 0 0 5 5 0 0 20 0 1 0 40000 0 0 0\n");
    write(pid + "/status",
          "Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\nRssAnon:\t10 kB\n");
    write(pid + "/cmdline", cmdline);
  };
  add("104", "sh", "1000", "");  // on its way out: its memory, program and arguments are gone
  add("105", "make", "1002", std::string("make\0-j8\0", 8));  // another account's
  auto rows = read_processes(state_, t0_);
  EXPECT_EQ(find_pid(rows, 101), nullptr) << "a zombie";
  EXPECT_EQ(find_pid(rows, 104), nullptr);
  ASSERT_NE(find_pid(rows, 105), nullptr);
  EXPECT_EQ(find_pid(rows, 105)->name, "make");
  EXPECT_EQ(find_pid(rows, 105)->command, "make -j8");
  EXPECT_EQ(find_pid(rows, 105)->path, std::nullopt);
  EXPECT_FALSE(state_.identities.contains({104, 1'700'000'400, 40000}));

  // A process seen alive and a zombie now, read through its kept descriptors.
  ASSERT_TRUE(state_.scan.kept.contains(100));
  write("100/stat",
        "100 (my) (prog) Z 1 100 100 0 -1 4194304 10 0 0 0 200 100 0 0 20 0 4 0 12345 1 1 0\n");
  rows = read_processes(state_, t0_ + seconds(1));
  EXPECT_EQ(find_pid(rows, 100), nullptr);
  EXPECT_FALSE(state_.identities.contains({100, 1'700'000'123, 12345}));
}

TEST_F(FixtureProc, TellsWhoseInputOutputCountersCouldNotBeRead) {
  const auto rows = read_processes(state_, t0_);
  EXPECT_TRUE(find_pid(rows, 100)->io_measured);
  EXPECT_FALSE(find_pid(rows, 1)->io_measured);    // no io file to read (another user's)
  EXPECT_FALSE(find_pid(rows, 103)->io_measured);  // described by ps, which lists no I/O
}

TEST_F(FixtureProc, RatesSinceThePreviousSample) {
  read_processes(state_, t0_);
  // Two seconds later: one more CPU second, 2 KiB read and 4 KiB written.
  write("100/stat",
        "100 (my) (prog) S 1 100 100 0 -1 4194304 10 0 0 0 200 100 0 0 20 0 4 0 12345 1 1 0\n");
  write("100/io", "read_bytes: 6144\nwrite_bytes: 12288\n");
  write("1/stat", "1 (systemd) S 0 1 1 0 -1 4194560 0 0 0 0 100 100 0 0 20 0 1 0 5 1 1 0\n");
  const auto rows = read_processes(state_, t0_ + seconds(2));
  const RawProcess& p = *find_pid(rows, 100);
  EXPECT_FLOAT_EQ(p.cpu_percent, 50.f);
  EXPECT_DOUBLE_EQ(p.disk_read_bps, 1024.0);
  EXPECT_DOUBLE_EQ(p.disk_write_bps, 2048.0);
  EXPECT_EQ(find_pid(rows, 1)->cpu_percent, 0.f);  // counter went backwards: 0, not a wrap
  EXPECT_EQ(ps_runs_, 1);                          // ps waits for the fifth call
}

TEST_F(FixtureProc, ReusedPidIsAnotherProcess) {
  read_processes(state_, t0_);
  write("100/stat",
        "100 (python3) S 1 100 100 0 -1 4194304 10 0 0 0 900 900 0 0 20 0 4 0 55555 1 1 0\n");
  write("100/cmdline", std::string("python3\0-m\0http.server\0", 24));
  fs::remove(dir_ / "100/exe");
  const auto rows = read_processes(state_, t0_ + seconds(2));
  const RawProcess& p = *find_pid(rows, 100);
  EXPECT_EQ(p.start_time, 1'700'000'555u);
  EXPECT_EQ(p.name, "python3");  // the kernel's name, without an executable link
  EXPECT_EQ(p.command, "python3 -m http.server");
  EXPECT_EQ(p.cpu_percent, 0.f);  // a first sample for this process
  EXPECT_FALSE(state_.identities.contains({100, 1'700'000'123, 12345}));
  EXPECT_FALSE(state_.counters.contains({100, 1'700'000'123, 12345}));
}

// The same program started again under the same pid within one second: only the clock ticks
// differ, and it is still a new process with its own figures.
TEST_F(FixtureProc, ReusedPidWithinTheSameSecondIsAnotherProcess) {
  read_processes(state_, t0_);
  ASSERT_TRUE(state_.counters.contains({100, 1'700'000'123, 12345}));
  write("100/stat",
        "100 (my) (prog) S 1 100 100 0 -1 4194304 10 0 0 0 900 900 0 0 20 0 4 0 12399 1 1 0\n");
  const auto rows = read_processes(state_, t0_ + seconds(2));
  const RawProcess& p = *find_pid(rows, 100);
  EXPECT_EQ(p.start_time, 1'700'000'123u);
  EXPECT_EQ(p.start_ticks, 12399u);
  EXPECT_EQ(p.cpu_percent, 0.f) << "no rate against the earlier process's counters";
  EXPECT_FALSE(state_.counters.contains({100, 1'700'000'123, 12345}));
  EXPECT_FALSE(state_.identities.contains({100, 1'700'000'123, 12345}));
}

TEST_F(FixtureProc, ExecGivesNewTexts) {
  read_processes(state_, t0_);
  // Same pid and start time, another program: the kernel name changed with the exec.
  write("100/stat",
        "100 (python3) S 1 100 100 0 -1 4194304 10 0 0 0 150 50 0 0 20 0 4 0 12345 1 1 0\n");
  write("100/cmdline", std::string("python3\0-m\0http.server\0", 24));
  auto rows = read_processes(state_, t0_ + seconds(1));
  EXPECT_EQ(find_pid(rows, 100)->command, "python3 -m http.server");
  EXPECT_EQ(find_pid(rows, 100)->start_time, 1'700'000'123u);

  // Read mid-exec with no arguments yet: read again on the next pass.
  write("100/stat",
        "100 (sleep) S 1 100 100 0 -1 4194304 10 0 0 0 150 50 0 0 20 0 4 0 12345 1 1 0\n");
  write("100/cmdline", "");
  rows = read_processes(state_, t0_ + seconds(2));
  EXPECT_EQ(find_pid(rows, 100)->command, "");
  write("100/cmdline", std::string("sleep\0"
                                   "30\0",
                                   9));
  rows = read_processes(state_, t0_ + seconds(3));
  EXPECT_EQ(find_pid(rows, 100)->command, "sleep 30");

  // A wrapper script runs the program of its own name: the kernel name stays, the arguments
  // move. Each exec gives new texts.
  const auto stat_with_args = [](const char* args_at) {
    std::string line =
        "100 (chromium) S 1 100 100 0 -1 4194304 10 0 0 0 150 50 0 0 20 0 4 0 12345 1 1 0";
    for (int field = 26; field <= 47; ++field) line += " 0";
    return line + " " + args_at + " 0 0 0 0\n";
  };
  write("100/stat", stat_with_args("140700"));
  write("100/cmdline", std::string("/bin/sh\0/usr/bin/chromium\0", 26));
  rows = read_processes(state_, t0_ + seconds(4));
  EXPECT_EQ(find_pid(rows, 100)->command, "/bin/sh /usr/bin/chromium");
  write("100/stat", stat_with_args("140900"));
  write("100/cmdline", std::string("/usr/lib/chromium/chromium\0", 27));
  rows = read_processes(state_, t0_ + seconds(5));
  EXPECT_EQ(find_pid(rows, 100)->command, "/usr/lib/chromium/chromium");
}

TEST_F(FixtureProc, VanishedAndEmptyTables) {
  // Files of a fixture stay readable through kept descriptors; a real process that ends does
  // not. Read afresh every time here.
  state_.scan.fd_budget = 0;
  read_processes(state_, t0_);
  fs::remove(dir_ / "100/status");  // ends between its files
  fs::remove_all(dir_ / "101");     // ends before the pass
  auto rows = read_processes(state_, t0_ + seconds(1));
  EXPECT_EQ(find_pid(rows, 100), nullptr);
  EXPECT_EQ(find_pid(rows, 101), nullptr);
  EXPECT_FALSE(state_.identities.contains({100, 1'700'000'123, 12345}));

  state_.roots.proc = (dir_ / "missing").string();
  rows = read_processes(state_, t0_ + seconds(2));
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(state_.identities.empty());
  EXPECT_TRUE(state_.counters.empty());
}

TEST_F(FixtureProc, KeptDescriptorsWithinTheBudget) {
  state_.scan.fd_budget = 4;
  read_processes(state_, t0_);
  // Pids go in order: 1 keeps stat and status (it has no io), the kernel thread 2 its stat, and
  // 100, which would need three, keeps its stat alone.
  EXPECT_EQ(state_.scan.fds_kept, 4u);
  EXPECT_TRUE(state_.scan.kept.contains(1));
  EXPECT_TRUE(state_.scan.kept.at(2).kernel_thread);
  ASSERT_TRUE(state_.scan.kept.contains(100));
  EXPECT_FALSE(state_.scan.kept.at(100).status);

  // The kept processes are read through their descriptors and still get their rates; the one
  // with only its stat kept reads the rest through its directory once it used CPU.
  write("1/stat", "1 (systemd) S 0 1 1 0 -1 4194560 0 0 0 0 400 200 0 0 20 0 1 0 5 1 1 0\n");
  write("100/stat",
        "100 (my) (prog) S 1 100 100 0 -1 4194304 10 0 0 0 200 100 0 0 20 0 4 0 12345 1 1 0\n");
  write("100/status", "Uid:\t1000\t1001\t1000\t1000\nRssAnon:\t200 kB\n");
  auto rows = read_processes(state_, t0_ + seconds(1));
  EXPECT_FLOAT_EQ(find_pid(rows, 1)->cpu_percent, 100.f);
  EXPECT_EQ(find_pid(rows, 1)->name, "systemd");
  EXPECT_EQ(find_pid(rows, 100)->memory_bytes, 200u * 1024);

  // A process that ended is forgotten with its descriptors.
  fs::remove_all(dir_ / "1");
  read_processes(state_, t0_ + seconds(2));
  EXPECT_FALSE(state_.scan.kept.contains(1));
  EXPECT_EQ(state_.scan.fds_kept, 2u);
}

TEST_F(FixtureProc, AnIdleProcessCarriesItsFiguresForAFewPasses) {
  read_processes(state_, t0_);
  // Memory and io change, CPU does not: the figures are carried until the fifth pass.
  write("100/status", "Uid:\t1000\t1001\t1000\t1000\nRssAnon:\t900 kB\n");
  write("100/io", "read_bytes: 999999\nwrite_bytes: 0\n");
  for (int pass = 1; pass < static_cast<int>(kIdleFiguresPasses); ++pass) {
    const auto rows = read_processes(state_, t0_ + seconds(pass));
    EXPECT_EQ(find_pid(rows, 100)->memory_bytes, 124u * 1024) << "pass " << pass;
    EXPECT_EQ(find_pid(rows, 100)->disk_read_bps, 0.0) << "pass " << pass;
  }
  auto rows = read_processes(state_, t0_ + seconds(kIdleFiguresPasses));
  EXPECT_EQ(find_pid(rows, 100)->memory_bytes, 900u * 1024);
  EXPECT_GT(find_pid(rows, 100)->disk_read_bps, 0.0);

  // Any CPU used reads them at once.
  write("100/status", "Uid:\t1000\t1001\t1000\t1000\nRssAnon:\t50 kB\n");
  write("100/stat",
        "100 (my) (prog) S 1 100 100 0 -1 4194304 10 0 0 0 151 50 0 0 20 0 4 0 12345 1 1 0\n");
  rows = read_processes(state_, t0_ + seconds(kIdleFiguresPasses + 1));
  EXPECT_EQ(find_pid(rows, 100)->memory_bytes, 50u * 1024);
}

TEST_F(FixtureProc, TextsThroughAKeptProcessCheckItsStart) {
  UniqueFd proc(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ProcessReading r;
  r.pid = 100;
  r.comm = "my) (prog";
  const ProcessTexts t = read_process_texts(ProcessHandle{proc.get(), -1, 100, 12345}, r);
  EXPECT_EQ(t.name, "node");
  EXPECT_EQ(t.cwd, "/home/u/project");
  EXPECT_EQ(t.cgroup,
            "/user.slice/user-1000.slice/user@1000.service/app.slice/"
            "app-gnome-org.gnome.Terminal-4242.scope");
  // Another start time: the pid names another process now; only the kernel name is trusted.
  const ProcessTexts other = read_process_texts(ProcessHandle{proc.get(), -1, 100, 999}, r);
  EXPECT_TRUE(other.ended);
  EXPECT_EQ(other.path, std::nullopt);
  EXPECT_EQ(other.command, "");
}

TEST_F(FixtureProc, PsOnEveryFifthCallAndOnlyForRefusedProcesses) {
  ps_output_ = std::nullopt;  // ps cannot start: no approximate row
  auto rows = read_processes(state_, t0_);
  EXPECT_EQ(find_pid(rows, 103), nullptr);
  ps_output_ = "103 1 0 1 0:00 0:00\n";
  for (int call = 1; call < 5; ++call) read_processes(state_, t0_ + seconds(call));
  EXPECT_EQ(ps_runs_, 1);
  rows = read_processes(state_, t0_ + seconds(5));
  EXPECT_EQ(ps_runs_, 2);
  EXPECT_NE(find_pid(rows, 103), nullptr);

  fs::remove_all(dir_ / "103");
  for (int call = 6; call <= 10; ++call) read_processes(state_, t0_ + seconds(call));
  EXPECT_EQ(ps_runs_, 2);  // nobody refused: nothing to ask ps about
}

// ps rows outlive the call that made them; a pid reused since must not inherit one.
TEST_F(FixtureProc, APsRowDescribesOnlyTheProcessItSaw) {
  auto rows = read_processes(state_, t0_);  // ps runs on the first call
  ASSERT_NE(find_pid(rows, 103), nullptr);
  const fs::path saved = dir_.parent_path() / (dir_.filename().string() + "-103");
  fs::rename(dir_ / "103", saved);
  rows = read_processes(state_, t0_ + seconds(1));  // 103 ended
  EXPECT_EQ(find_pid(rows, 103), nullptr);
  fs::rename(saved, dir_ / "103");  // a new process under the same pid, refused as well
  rows = read_processes(state_, t0_ + seconds(2));
  EXPECT_EQ(find_pid(rows, 103), nullptr) << "described by the dead process's ps row";
  EXPECT_EQ(ps_runs_, 1);

  // Where its stat is still readable, the start time must agree with ps's.
  fs::remove(dir_ / "103/stat");
  write("103/stat", "103 (x) S 1 103 103 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 20000 1 1 0\n");
  fs::create_symlink("status", dir_ / "103/status");  // a loop: refused
  const auto wall =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  const std::uint64_t started = 1'700'000'200;  // btime + 20000 ticks at 100 Hz
  for (const auto& [elapsed, described] : std::vector<std::pair<std::uint64_t, bool>>{
           {wall - started, true}, {wall - started + 1, true}, {wall - started + 60, false}}) {
    const std::uint64_t days = elapsed / 86400, rest = elapsed % 86400;
    ps_output_ = "103 1 0 64 0:01 " + std::to_string(days) + "-" + std::to_string(rest / 3600) +
                 ":" + std::to_string(rest / 60 % 60) + ":" + std::to_string(rest % 60) + "\n";
    state_.calls = 0;  // the next call runs ps
    rows = read_processes(state_, t0_ + seconds(10 + elapsed % 7));
    EXPECT_EQ(find_pid(rows, 103) != nullptr, described) << *ps_output_;
  }
}

TEST(ProcessInfo, FromARow) {
  RawProcess r;
  r.pid = 42;
  r.ppid = 1;
  r.start_time = 7;
  r.name = "node";
  r.command = std::string(499, 'x') + "\u00e9";  // 500 characters
  r.memory_bytes = 9;
  r.cpu_percent = 1.5f;
  r.uid = 1000;
  const ProcessInfo info = make_process_info(r, {nullptr, nullptr, 1000});
  EXPECT_EQ(info.pid, 42u);
  EXPECT_EQ(info.startTime, 7u);
  EXPECT_EQ(info.command, std::string(160, 'x'));
  EXPECT_EQ(r.command.size(), 501u);  // the row keeps it whole
  EXPECT_EQ(info.kind, ProcessKind::other);
  EXPECT_TRUE(info.orphaned);
  EXPECT_TRUE(info.ours);
  EXPECT_FALSE(info.approximate);
  // The program's own process is never offered to stop.
  EXPECT_FALSE(make_process_info(r, {nullptr, nullptr, 1000, nullptr, 42}).ours);

  r.command = std::string(159, 'x') + "\u00e9\u00e9";
  EXPECT_EQ(make_process_info(r, {}).command, std::string(159, 'x') + "\u00e9");
  r.ppid = 77;
  const OrphanParents managers{{1, 77}};
  EXPECT_TRUE(make_process_info(r, {nullptr, &managers, 1000}).orphaned);
  EXPECT_FALSE(make_process_info(r, {}).orphaned);
  r.direct = false;
  r.approximate = true;
  EXPECT_FALSE(make_process_info(r, {nullptr, nullptr, 1000}).ours);
  EXPECT_TRUE(make_process_info(r, {nullptr, nullptr, 1000}).approximate);
}

// The real machine: a child we start is found with its exact start time and identity.
TEST(ProcessTableLive, FindsASpawnedChild) {
  const auto wall = [] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  const std::uint64_t before = wall();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the child runs sleep rather than our own copy of the test binary.
  ProcessSamplerState state;
  state.run_ps = [] { return std::optional<std::string>(); };
  const RawProcess* row = nullptr;
  std::vector<RawProcess> rows;
  for (int i = 0; i < 200; ++i) {
    rows = read_processes(state);
    row = find_pid(rows, child);
    if (row && row->command == "sleep 30") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::uint64_t after = wall();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name, "sleep");
  EXPECT_EQ(row->command, "sleep 30");
  EXPECT_TRUE(row->path && row->path->ends_with("/sleep"));
  EXPECT_EQ(row->ppid, ::getpid());
  EXPECT_EQ(row->uid, ::geteuid());
  EXPECT_TRUE(row->direct);
  // The start lies between the clock readings around the fork; btime is whole seconds, so one
  // second of slack below.
  EXPECT_GE(row->start_time + 1, before);
  EXPECT_LE(row->start_time, after);
  EXPECT_EQ(process_start_time(state.roots, child), row->start_time);
  EXPECT_EQ(process_path(state.roots, child), row->path);
  const auto pids = list_all_pids(state.roots);
  EXPECT_TRUE(std::binary_search(pids.begin(), pids.end(), child));
  EXPECT_NE(find_pid(rows, ::getpid()), nullptr);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  rows = read_processes(state);
  EXPECT_EQ(find_pid(rows, child), nullptr);
  EXPECT_EQ(process_start_time(state.roots, child), std::nullopt);
}

// Kept descriptors see fresh figures: a spinning child shows CPU use on the next pass.
TEST(ProcessTableLive, RatesThroughKeptDescriptors) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  ProcessSamplerState state;
  read_processes(state);
  // A busy machine may give the child no processor for a while: pass again until it has run,
  // which a figure read through a stale descriptor would never show.
  std::vector<RawProcess> rows;
  const RawProcess* row = nullptr;
  for (int pass = 0; pass < 100 && !(row && row->cpu_percent > 0.f); ++pass) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rows = read_processes(state);
    row = find_pid(rows, child);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_NE(row, nullptr);
  // Kept unless the descriptor budget ran out before the child's pid (a small hard limit).
  if (state.scan.fds_kept + 3 <= state.scan.fd_budget) {
    EXPECT_TRUE(state.scan.kept.contains(child));
  }
  EXPECT_GT(row->cpu_percent, 0.f);
}

// Every descriptor in use while it lives: the soft limit is lowered to the highest open one and
// the free ones below it are taken, so any open fails with EMFILE.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    int highest = 2;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(e.path().filename().string()));
    rlimit low = old_;
    low.rlim_cur = static_cast<rlim_t>(highest) + 1;
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
  }
  ~DescriptorsUsedUp() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old_);
  }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  rlimit old_{};
  std::vector<int> taken_;
};

// A live process read through kept descriptors stays in the table when the program has no
// descriptor left to open its files: only a process that is gone leaves. The child runs another
// program meanwhile, so its texts must be read again; they are read whole once descriptors
// are free again. Kept with all its files, or with its stat alone (a table larger than the
// budget).
TEST(ProcessTableLive, ALiveProcessStaysWhenNoDescriptorIsLeft) {
  for (const bool stat_only : {false, true}) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c;
      (void)::read(go[0], &c, 1);
      ::execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(go[0]);
    ProcessSamplerState state;
    state.run_ps = [] { return std::optional<std::string>(); };
    const auto first = read_processes(state);
    ASSERT_NE(find_pid(first, child), nullptr);
    ASSERT_TRUE(state.scan.kept.contains(child));
    if (stat_only) {
      KeptProcess& k = state.scan.kept.at(child);
      state.scan.fds_kept -= (k.status ? 1 : 0) + (k.io ? 1 : 0);
      k.status.reset();
      k.io.reset();
    }
    std::string ours;
    std::getline(std::ifstream("/proc/self/comm"), ours);
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    // Running the shell now: its kernel name is no longer ours.
    std::string shell;
    for (int i = 0; i < 500; ++i) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      if (std::getline(comm, shell) && shell != ours) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::optional<RawProcess> pressed;
    {
      DescriptorsUsedUp used_up;
      // The spinning shell uses CPU, so its figures are read, not carried.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const auto rows = read_processes(state);
      if (const RawProcess* row = find_pid(rows, child)) pressed = *row;
    }
    const auto rows = read_processes(state);
    const RawProcess* row = find_pid(rows, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(pressed.has_value()) << "stat only: " << stat_only;
    ASSERT_NE(row, nullptr);
    // By its kernel name, or its program's where the link could still be read.
    EXPECT_TRUE(pressed->name == shell || pressed->name == row->name) << pressed->name;
    EXPECT_EQ(row->command, "sh -c while :; do :; done");
    EXPECT_TRUE(row->path && row->path->ends_with("sh")) << row->path.value_or("none");
  }
}

}  // namespace
}  // namespace brevolin
