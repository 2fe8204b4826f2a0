// Transcript reading over a corpus written by gen_transcripts.py.
//   transcripts_bench --corpus DIR [--warm-rounds N]   one cold read of every transcript, then N
//                                                      warm samples; JSON figures on stdout
//   BREVOLIN_CORPUS=DIR transcripts_bench              the same as Google Benchmark cases
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "detect/claude_code/transcript_cache.h"
#include "detect/claude_code/transcript_index.h"
#include "detect/claude_code/transcript_reader.h"
#include "detect/claude_code/transcript_state.h"
#include "util/json_writer.h"
#include "util/local_time.h"

namespace {

using namespace brevolin;

// The index's ids are dropped, and the paths are sorted so every run reads files in the same
// order.
std::vector<std::string> corpus_files(const std::string& home) {
  std::vector<std::string> files;
  for (auto& [id, path] : build_transcript_index(home)) files.push_back(path);
  std::sort(files.begin(), files.end());
  return files;
}

// User plus system CPU time of the whole process; differences between two calls give an interval's
// cost.
double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Finds the /proc/self/status line that starts with key and parses the number after it (atol skips
// the spaces). Returns 0 when no line matches.
long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

struct Totals {
  std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0;
};

// Token totals by the model of the line that brought them, through the program's own reader and
// counting rules (a repeated response adds only its excess): a session that switches models
// credits each its own share, as a peer that counts per line does.
std::map<std::string, Totals> per_model_totals(const std::vector<std::string>& files) {
  // One parser and buffer are reused across files. Each file gets a fresh state and model counts,
  // and is read from offset 0 to its current size.
  std::map<std::string, Totals> per_model;
  TranscriptLineParser parser;
  std::vector<char> buffer;
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    TranscriptState state;
    ModelCounts models;
    read_transcript_lines(
        fd, 0, std::filesystem::file_size(f), parser, buffer, [&](const TranscriptLine& line) {
          // Copying the state before applying a line lets the difference credit exactly what that
          // line added to that line's model. Lines with no model go under "(none)".
          const TranscriptState before = state;
          apply_transcript_line(state, models, line, 0);
          Totals& t = per_model[line.model.empty() ? std::string("(none)") : line.model];
          t.input += state.input_tokens - before.input_tokens;
          t.output += state.output_tokens - before.output_tokens;
          t.cache_read += state.cache_read_tokens - before.cache_read_tokens;
          t.cache_write += state.cache_write_tokens - before.cache_write_tokens;
        });
    ::close(fd);
  }
  // Models whose four totals are all zero are dropped from the report.
  std::erase_if(per_model, [](const auto& e) {
    const Totals& t = e.second;
    return t.input == 0 && t.output == 0 && t.cache_read == 0 && t.cache_write == 0;
  });
  return per_model;
}

// One `now` serves every update, so every call of a run sees the same time.
int run_once(const std::string& home, int warm_rounds) {
  const auto files = corpus_files(home);
  std::uint64_t bytes = 0;
  for (const auto& f : files) bytes += std::filesystem::file_size(f);
  const std::uint64_t now = wall_clock_ms();
  // VmHWM is the peak resident size, so the later difference is how far the cold read raised the
  // peak. It is 0 if the peak was already higher.
  const long rss_before = status_kb("VmHWM:");

  // A fresh cache makes every file in this pass a cold read.
  TranscriptCache cache;
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& f : files) benchmark::DoNotOptimize(update_transcript(cache, f, now));
  const double cold_wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cold_cpu = cpu_seconds() - cpu0;
  const long rss_after = status_kb("VmHWM:");

  double warm_us = 0;
  // The warm rounds reuse the filled cache. The average is total time over rounds × files: 100
  // rounds of 500 files taking 50,000 µs gives 1 µs per file.
  if (warm_rounds > 0 && !files.empty()) {
    const auto w0 = std::chrono::steady_clock::now();
    for (int i = 0; i < warm_rounds; ++i)
      for (const auto& f : files) benchmark::DoNotOptimize(update_transcript(cache, f, now));
    warm_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count() /
        (static_cast<double>(warm_rounds) * files.size());
  }

  // Computed after all timing, so its extra pass over the files is not counted.
  const std::map<std::string, Totals> per_model = per_model_totals(files);  // not timed

  json::Writer w;
  w.begin_object();
  w.field("files", files.size());
  w.field("bytes", bytes);
  w.field("coldWallSecs", cold_wall);
  w.field("coldCpuSecs", cold_cpu);
  // Bytes per CPU second in GiB: 2 GiB read in 0.5 s of CPU gives 4. A zero CPU time yields 0
  // instead of dividing by zero.
  w.field("coldGiBPerCpuSec", cold_cpu > 0 ? bytes / cold_cpu / (1u << 30) : 0.0);
  w.field("peakRssGrowthKiB", rss_after - rss_before);
  w.field("warmMicrosPerFile", warm_us);
  w.key("models");
  w.begin_object();
  for (const auto& [model, t] : per_model) {
    w.key(model);
    w.begin_object();
    w.field("inputTokens", t.input);
    w.field("outputTokens", t.output);
    w.field("cacheReadTokens", t.cache_read);
    w.field("cacheWriteTokens", t.cache_write);
    w.end_object();
  }
  w.end_object();
  w.end_object();
  // The whole report is one JSON object on stdout.
  std::puts(w.str().c_str());
  return 0;
}

const char* corpus_env() { return std::getenv("BREVOLIN_CORPUS"); }

void BM_ColdRead(benchmark::State& state) {
  // Without the variable, the case is reported as skipped instead of timed.
  if (!corpus_env()) return state.SkipWithError("set BREVOLIN_CORPUS to a corpus folder");
  const auto files = corpus_files(corpus_env());
  std::uint64_t bytes = 0;
  for (const auto& f : files) bytes += std::filesystem::file_size(f);
  for (auto _ : state) {
    // A new cache each iteration keeps every read cold.
    TranscriptCache cache;
    for (const auto& f : files)
      benchmark::DoNotOptimize(update_transcript(cache, f, wall_clock_ms()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_ColdRead)->Unit(benchmark::kMillisecond);

void BM_WarmUnchanged(benchmark::State& state) {
  if (!corpus_env()) return state.SkipWithError("set BREVOLIN_CORPUS to a corpus folder");
  const auto files = corpus_files(corpus_env());
  TranscriptCache cache;
  // Filling the cache outside the loop makes each timed iteration see only unchanged files.
  for (const auto& f : files) update_transcript(cache, f, wall_clock_ms());
  for (auto _ : state) {
    for (const auto& f : files)
      benchmark::DoNotOptimize(update_transcript(cache, f, wall_clock_ms()));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(files.size() * state.iterations()));
}
BENCHMARK(BM_WarmUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

// With --corpus, the program runs the one-shot report and never starts Google Benchmark. A flag
// given as the last argument has no value and is ignored. A non-numeric --warm-rounds value
// becomes 0, which skips the warm pass.
int main(int argc, char** argv) {
  std::string corpus;
  int warm_rounds = 100;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc)
      corpus = argv[++i];
    else if (a == "--warm-rounds" && i + 1 < argc)
      warm_rounds = std::atoi(argv[++i]);
  }
  if (!corpus.empty()) return run_once(corpus, warm_rounds);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
