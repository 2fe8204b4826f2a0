// The probes on the machine the tests run on, checked against what the system says directly.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/gather_machine_info.h"
#include "platform/linux/sysfs_file.h"
#include "platform/machine_probes.h"
#include "sampler/sensor_reader.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;

// Reads each key and value from /proc/meminfo, then skips the rest of that line, such as the " kB"
// unit. Returns 0 if MemTotal never appears.
std::uint64_t mem_total_kb() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kb = 0;
  while (in >> key >> kb) {
    if (key == "MemTotal:") return kb;
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

bool has_children(const char* dir) {
  std::error_code ec;
  // The error_code overloads make a missing or unreadable directory give false instead of
  // throwing. A directory counts only if it has at least one entry.
  return fs::is_directory(dir, ec) && fs::directory_iterator(dir, ec) != fs::directory_iterator();
}

bool has_system_battery() {
  for (const auto& name : linux_fs::list_dir("/sys/class/power_supply")) {
    auto dir = "/sys/class/power_supply/" + name;
    // A battery whose scope is Device does not count; a battery with no scope file does.
    if (linux_fs::read_value(dir + "/type") == "Battery" &&
        linux_fs::read_value(dir + "/scope") != "Device")
      return true;
  }
  return false;
}

TEST(RealMachine, MemoryAndDiskMatchTheSystem) {
  const Roots roots = Roots::system();
  MemoryStats m = read_memory(roots);
  ASSERT_GT(mem_total_kb(), 0u);
  EXPECT_EQ(m.total, mem_total_kb() * 1024);
  // Used and cached together never exceed the total.
  EXPECT_LE(m.used + m.cached, m.total);

  DiskBaseline base;
  DiskStats d = read_disk(roots, base);
  struct statvfs fs {};
  ASSERT_EQ(::statvfs("/", &fs), 0);
  // What a user can have: the used blocks and the available ones, never root's reserve.
  EXPECT_EQ(d.total, (static_cast<std::uint64_t>(fs.f_blocks) - fs.f_bfree) * fs.f_frsize +
                         static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize);
  // Free space moves while other tests write; a few MiB either way.
  const double want_free = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
  EXPECT_NEAR(static_cast<double>(d.free), want_free, 64.0 * 1024 * 1024);
}

TEST(RealMachine, CpuAndNetwork) {
  const Roots roots = Roots::system();
  std::vector<CoreTicks> ticks;
  CpuStats cpu;
  read_cpu(roots, cpu, ticks);
  EXPECT_EQ(cpu.perCore.size(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
  // The first read has no earlier ticks to compare with, so the total is 0; the second call
  // compares against the ticks the first one saved in ticks.
  EXPECT_EQ(cpu.total, 0);
  read_cpu(roots, cpu, ticks);
  for (float c : cpu.perCore) {
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 100);
  }
  NetBaseline nb;
  NetworkStats n = read_network(roots, nb);
  EXPECT_TRUE(nb.taken_at);
  // The first network read only records the baseline, so the rate is still 0.
  EXPECT_EQ(n.inBps, 0);
  EXPECT_GT(read_uptime_secs(roots).value_or(0), 0u);
}

TEST(RealMachine, AbsentHardwareGivesTheAbsentForms) {
  const Roots roots = Roots::system();
  // Each check runs only when the hardware is missing, since readings from present hardware cannot
  // be predicted.
  if (!has_children("/sys/class/drm")) {
    EXPECT_FALSE(read_gpu(roots));
  }
  if (!has_system_battery()) {
    EXPECT_FALSE(read_battery(roots));
  }
  if (!has_children("/sys/class/hwmon") && !has_children("/sys/class/thermal")) {
    SensorHandles h = open_sensors(roots);
    // No sensors gives the default-constructed summary.
    EXPECT_EQ(read_sensors(h), SensorSummary{});
    EXPECT_EQ(read_thermal_state(roots), ThermalState::nominal);
  }
  MachineInfo info = gather_machine_info(roots);
  EXPECT_EQ(info.memory, mem_total_kb() * 1024);
  EXPECT_EQ(info.cores, static_cast<std::uint64_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(info.hasBattery, has_system_battery());
}

}  // namespace
}  // namespace brevolin
