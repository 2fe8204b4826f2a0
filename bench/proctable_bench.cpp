// One full read of this machine's process table, side by side with its peers: a floor loop that
// only opens, reads and closes stat, statm and io of every pid, `ps` and `top`. Every benchmark
// reports CPU time (ours and the floor: this thread's; the peers: the child's user + system
// time), and the counter "procs" holds the number of pids read, so per-process figures compare.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ports.h"
#include "sampler/process_table.h"

extern char** environ;

namespace {

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::size_t count_pids() {
  std::size_t n = 0;
  DIR* d = opendir("/proc");
  while (const dirent* e = readdir(d))
    if (e->d_name[0] >= '1' && e->d_name[0] <= '9') ++n;
  closedir(d);
  return n;
}

// The least a process table can do: list /proc and read three small files of every pid.
std::size_t floor_pass() {
  static char buf[4096];
  std::size_t bytes = 0;
  DIR* d = opendir("/proc");
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    for (const char* file : {"stat", "statm", "io"}) {
      char path[300];
      std::snprintf(path, sizeof path, "/proc/%s/%s", e->d_name, file);
      const int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) bytes += static_cast<std::size_t>(n);
      close(fd);
    }
  }
  closedir(d);
  return bytes;
}

// CPU time of one run of a peer tool, its output discarded.
double peer_cpu_seconds(std::vector<const char*> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

void report(benchmark::State& state, std::size_t procs) {
  state.counters["procs"] = static_cast<double>(procs);
}

void BM_Brevolin_SteadyState(benchmark::State& state) {
  brevolin::ProcessSamplerState table;
  std::size_t rows = brevolin::read_processes(table).size();  // identities cached from here on
  for (auto _ : state) {
    const double t0 = thread_cpu_seconds();
    rows = brevolin::read_processes(table).size();
    state.SetIterationTime(thread_cpu_seconds() - t0);
  }
  report(state, count_pids());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Brevolin_SteadyState)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Brevolin_FirstSample(benchmark::State& state) {
  for (auto _ : state) {
    brevolin::ProcessSamplerState table;
    table.run_ps = [] { return std::optional<std::string>(); };
    const double t0 = thread_cpu_seconds();
    benchmark::DoNotOptimize(brevolin::read_processes(table));
    state.SetIterationTime(thread_cpu_seconds() - t0);
  }
  report(state, count_pids());
}
BENCHMARK(BM_Brevolin_FirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Floor_StatStatmIo(benchmark::State& state) {
  for (auto _ : state) {
    const double t0 = thread_cpu_seconds();
    benchmark::DoNotOptimize(floor_pass());
    state.SetIterationTime(thread_cpu_seconds() - t0);
  }
  report(state, count_pids());
}
BENCHMARK(BM_Floor_StatStatmIo)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Peer_Ps(benchmark::State& state) {
  for (auto _ : state)
    state.SetIterationTime(
        peer_cpu_seconds({"/bin/ps", "-eo", "pid,ppid,lstart,rss,pcpu,comm,args"}));
  report(state, count_pids());
}
BENCHMARK(BM_Peer_Ps)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Peer_Top(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(peer_cpu_seconds({"/usr/bin/top", "-b", "-n", "1"}));
  report(state, count_pids());
}
BENCHMARK(BM_Peer_Top)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The listening ports of every process from one socket snapshot, as a sample that shows every
// row's ports would ask for them.
void BM_Brevolin_PortsOfEveryProcess(benchmark::State& state) {
  const std::vector<std::int32_t> pids = brevolin::list_all_pids(brevolin::Roots::system());
  for (auto _ : state) {
    const double t0 = thread_cpu_seconds();
    brevolin::TcpSnapshot snapshot = brevolin::make_tcp_snapshot(brevolin::Roots::system());
    std::size_t ports = 0;
    for (const std::int32_t pid : pids) ports += brevolin::process_tcp_ports(snapshot, pid).size();
    benchmark::DoNotOptimize(ports);
    state.SetIterationTime(thread_cpu_seconds() - t0);
  }
  report(state, pids.size());
}
BENCHMARK(BM_Brevolin_PortsOfEveryProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a full sample spends on the ports its groups carry: every listening socket with its
// holder, the holders kept between samples as the sampler keeps them.
void BM_Brevolin_ListeningPortsByHolder(benchmark::State& state) {
  brevolin::ListenerCache cache;
  std::size_t holders = 0;
  for (auto _ : state) {
    const double t0 = thread_cpu_seconds();
    brevolin::TcpSnapshot snapshot = brevolin::make_tcp_snapshot(brevolin::Roots::system());
    holders = brevolin::listening_ports_by_holder(snapshot, cache).size();
    benchmark::DoNotOptimize(holders);
    state.SetIterationTime(thread_cpu_seconds() - t0);
  }
  state.counters["holders"] = static_cast<double>(holders);
}
BENCHMARK(BM_Brevolin_ListeningPortsByHolder)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
