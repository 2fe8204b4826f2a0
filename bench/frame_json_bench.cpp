// A busy machine's frame goes out every 2 s while a window is shown: 80 groups, 8 agent
// sessions with their processes, 12 insights with an hour of evidence.
#include <benchmark/benchmark.h>

#include <string>

#include "sampler/frame_json.h"

namespace {

using namespace brevolin;

// The frame is built once with fixed values, so every serialization produces the same output and
// byte count.
Frame busy_frame() {
  Frame f;
  f.t = 1765700000123;
  // Sixteen cores, all at the same load.
  f.system.cpu.perCore.assign(16, 37.3f);
  f.system.cpu.load = {3.12, 2.5, 1.75};
  f.system.sensors = SensorSummary{};
  ProcessInfo p;
  p.pid = 123456;
  p.name = "node";
  p.command = "node /home/user/project/node_modules/.bin/vite --port 5173 --host 127.0.0.1";
  p.cpuPercent = 12.345f;
  p.memoryBytes = 123456789;
  p.ports = {{5173, 3}};
  // Eighty groups whose numbers scale with i. The subtitle cycles from 1 to 9 processes via i % 9
  // + 1 (e.g. i = 10 gives "2 processes").
  for (int i = 0; i < 80; ++i) {
    Group g;
    g.id = "app:org.example.App" + std::to_string(i);
    g.name = "Example App " + std::to_string(i);
    g.subtitle = std::to_string(i % 9 + 1) + " processes";
    g.iconPath = "/usr/share/icons/hicolor/256x256/apps/example.png";
    g.cpu = 0.1f * static_cast<float>(i);
    g.memory = 1000000ull * static_cast<unsigned>(i);
    g.diskWriteBps = 1234.5 * i;
    g.netInBps = 98.7 * i;
    f.groups.push_back(g);
  }
  // Eight sessions, each holding six copies of the same process row (48 rows). Ten more copies
  // become orphans.
  for (int i = 0; i < 8; ++i) {
    Session s;
    s.id = "claude-code:" + std::to_string(i);
    s.name = "project-" + std::to_string(i);
    s.projectPath = "/home/user/src/project-" + std::to_string(i);
    s.processes.assign(6, p);
    s.cost = SessionCost{123456, 23456, 3456789, 45678, 12.3456, 42, 97, {"claude-sonnet-4"},
                         false,  1.5,   7};
    s.verdict = "Working now.";
    f.sessions.push_back(s);
  }
  f.orphans.assign(10, p);
  // Twelve insights, each carrying 60 evidence values and one action.
  for (int i = 0; i < 12; ++i) {
    Insight in;
    in.id = "sustained-cpu:app:" + std::to_string(i);
    in.title = "Example App is using a lot of CPU";
    in.detail = "It has averaged 153% of a core for 10 minutes.";
    in.advice = "Quit it if you are not using it.";
    in.evidence.assign(60, 153.25f);
    in.action = InsightAction{"quit-group", "Quit Example App", "app:example", 123456789};
    f.insights.push_back(in);
  }
  return f;
}

// Only serialize_frame runs in the loop. The "bytes" counter reports the size of the last output.
void BM_SerializeBusyFrame(benchmark::State& state) {
  const Frame f = busy_frame();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = serialize_frame(f);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeBusyFrame);

}  // namespace
