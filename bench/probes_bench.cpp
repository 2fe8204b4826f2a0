// What one light sample's machine probes cost on this machine, probe by probe and together;
// and a sensor read on a fixture laptop, the extra work of every third sample.
#include <benchmark/benchmark.h>

#include "platform/machine_probes.h"
#include "sampler/sensor_reader.h"

namespace brevolin {
namespace {

struct LightState {
  Roots roots = Roots::system();
  std::vector<CoreTicks> cpu_ticks;
  DiskBaseline disk;
  NetBaseline net;
  CpuStats cpu;
};

void BM_ReadCpu(benchmark::State& st) {
  LightState s;
  for (auto _ : st) {
    read_cpu(s.roots, s.cpu, s.cpu_ticks);
    benchmark::DoNotOptimize(s.cpu);
  }
}
BENCHMARK(BM_ReadCpu);

void BM_ReadMemory(benchmark::State& st) {
  LightState s;
  for (auto _ : st) benchmark::DoNotOptimize(read_memory(s.roots));
}
BENCHMARK(BM_ReadMemory);

void BM_ReadDisk(benchmark::State& st) {
  LightState s;
  for (auto _ : st) benchmark::DoNotOptimize(read_disk(s.roots, s.disk));
}
BENCHMARK(BM_ReadDisk);

void BM_ReadNetwork(benchmark::State& st) {
  LightState s;
  for (auto _ : st) benchmark::DoNotOptimize(read_network(s.roots, s.net));
}
BENCHMARK(BM_ReadNetwork);

void BM_ReadGpu(benchmark::State& st) {
  LightState s;
  for (auto _ : st) benchmark::DoNotOptimize(read_gpu(s.roots));
}
BENCHMARK(BM_ReadGpu);

void BM_ReadThermalState(benchmark::State& st) {
  LightState s;
  for (auto _ : st) benchmark::DoNotOptimize(read_thermal_state(s.roots));
}
BENCHMARK(BM_ReadThermalState);

// Everything a light sample measures afresh, with the sensor summary served from its cache.
void BM_LightSampleProbes(benchmark::State& st) {
  LightState s;
  SensorHandles sensors = open_sensors(s.roots);
  std::optional<SensorSummary> cached;
  std::uint64_t count = 1;
  read_sensors_cached(sensors, cached, count);
  for (auto _ : st) {
    SystemStats sys;
    read_cpu(s.roots, sys.cpu, s.cpu_ticks);
    sys.memory = read_memory(s.roots);
    sys.disk = read_disk(s.roots, s.disk);
    sys.network = read_network(s.roots, s.net);
    sys.gpu = read_gpu(s.roots);
    sys.thermal = read_thermal_state(s.roots);
    // Stay off the multiples of 3 so the cache answers, as on two samples of three.
    count = count % 3 == 1 ? count + 1 : count + 2;
    sys.sensors = read_sensors_cached(sensors, cached, count);
    benchmark::DoNotOptimize(sys);
  }
}
BENCHMARK(BM_LightSampleProbes);

Roots laptop_roots() {
  const std::string base = std::string(BREVOLIN_FIXTURES) + "/laptop";
  Roots r;
  r.proc = base + "/proc";
  r.sys = base + "/sys";
  r.etc = base + "/etc";
  return r;
}

void BM_ReadSensorsLaptopFixture(benchmark::State& st) {
  SensorHandles sensors = open_sensors(laptop_roots());
  for (auto _ : st) benchmark::DoNotOptimize(read_sensors(sensors));
}
BENCHMARK(BM_ReadSensorsLaptopFixture);

void BM_ReadBatteryLaptopFixture(benchmark::State& st) {
  Roots r = laptop_roots();
  for (auto _ : st) benchmark::DoNotOptimize(read_battery(r));
}
BENCHMARK(BM_ReadBatteryLaptopFixture);

}  // namespace
}  // namespace brevolin
